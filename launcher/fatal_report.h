#pragma once

#include "launcher/messages.h"
#include "platform/platform.h"

namespace orvex {

/// True when someone reads standard error: it leads to a file, a pipe or a
/// device the caller chose (NUL, to discard it), or to a console that
/// another process (a terminal's shell) shares.
bool standardErrorIsRead(const ErrorStreamFacts& facts);

/// True when a dialog can reach a person: the window station is visible, the
/// process's desktop in it is the one taking input, and the process runs
/// outside session 0, the services' own. Anywhere else a dialog would wait
/// for ever, and whatever waits on the launcher with it.
bool dialogCanBeAnswered(const DesktopFacts& facts);

/// Writes the fatal report line for `message` to standard error. When nobody
/// reads it (a click in a browser: no console, or one made for the launcher
/// alone that closes as it exits) and a person can answer a dialog, shows
/// the message in a dialog as well, after leaving a console that would
/// otherwise stand empty behind it; returns once the dialog is closed.
void reportFatal(Platform& platform, const Message& message);

}  // namespace orvex
