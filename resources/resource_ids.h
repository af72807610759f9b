/* The resource numbers of the program file, shared by the resource script and its readers. */
#pragma once

/* The lowest-numbered icon group is the one the shell shows for the program. */
#define VELLOMARK_ICON_GROUP 1
