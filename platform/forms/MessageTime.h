// The time of the input message being handled, as the system's
// GetMessageTime gives it: a rule about how long the user paused between two
// inputs measures the pause the user made, not when a busy program got to
// each of them.
#pragma once

#include "platform/rtl/Types.h"

/// The time the input message being handled was made (milliseconds on the
/// clock of the input's source, the display server's, which wraps like
/// GetTickCount); GetTickCount() while no input message with a time is being
/// handled (input a test delivers, a call outside input). Only differences
/// of two such times mean anything.
Cardinal GetMessageTime();
