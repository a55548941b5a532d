/*
 * Turns off trapping for all five floating-point exceptions in the calling thread.
 */
#include "platform/FloatingPoint.h"

#include <fenv.h>

void platformMaskFloatingPointExceptions() {
    fedisableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW | FE_INEXACT);
}
