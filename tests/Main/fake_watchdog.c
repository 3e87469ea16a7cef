/* Stands in for the watchdog in tests of the main window: runs until killed. */
#include <unistd.h>

int main(void)
{
    for (;;)
        pause();
}
