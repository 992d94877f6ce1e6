// Entry of the setup build: no generated game code and no machine
// constructor, so the start-up ends at the constructor slot with the
// setup-build message (or earlier, in the launcher).
#include "host/app/desktop_main.h"
#include "title/title_descriptor.h"

int main(int argc, char **argv)
{
    return desktop_program_entry(&title_descriptor, argc, argv);
}
