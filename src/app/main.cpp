// The program's entry: everything happens in `run`.
#include "app/run.h"
#include "app_context/app_context.h"

int main() {
    vellomark::run(vellomark::create_app_context, vellomark::build_run_settings());
    return 0;
}
