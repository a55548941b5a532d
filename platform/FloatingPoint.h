// Floating-point exception masks of the calling thread.
#pragma once

// Masks invalid operation, division by zero, overflow, underflow and inexact result, so that a
// fault gives an infinity or a NaN instead of a trap. The denormal mask is left alone.
void platformMaskFloatingPointExceptions();
