/*
 * Hands out the single application object, created on first call.
 */
#include "uTrayApplication.h"

TTrayApplication& TrayApp()
{
    static TTrayApplication* const app = new TTrayApplication();
    return *app;
}
