#include "app/app.h"

int main(int argc, char** argv) {
    return q7n::app::vuzo_main(argc, argv);
}
