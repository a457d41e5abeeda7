// The entry point: power the machine on, then run the program on it.
#include "app/fftscope.h"
#include "platform/machine.h"

int main(int argc, char** argv) {
    machine_start();
    fftscope::main(argc, argv);
}
