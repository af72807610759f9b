/* The resource number under which the resources test carries icons/icon.ico. */
#pragma once

#define VELLOMARK_TEST_ICON_FILE 101
