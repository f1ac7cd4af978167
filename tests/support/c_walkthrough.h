/* What the C walk-throughs share: the message record they read in order, the
 * checks that print a FAIL line, and the start and end of a run. C on
 * purpose: the walk-throughs prove the headers and the library serve a C
 * caller, with no C++ runtime of the caller's own. */
#ifndef TOLVEX_TESTS_C_WALKTHROUGH_H
#define TOLVEX_TESTS_C_WALKTHROUGH_H

#include <stdbool.h>

/* Starts the headless host (or, with `headless` false, the desktop host)
 * with the settings file, takes the SDK's messages, hands it the root screen
 * and initialises it for the alpha service; false (and a FAIL line) when the
 * host does not start. */
bool walkthroughStart(const char* settingsPath, bool headless);
/* Prints the SDK's log and answers the exit status for `ok`. */
int walkthroughFinish(bool ok);

/* Pumps until the next unread message arrives; fails unless it is `method`
 * with the text `text` (NULL: any text). */
bool expectMessage(const char* method, const char* text, double timeoutSeconds);
/* Pumps for a while; fails if any message arrives meanwhile. */
bool expectNoMessage(double seconds);
bool expectTrue(bool condition, const char* what);
bool stateHas(const char* text);
/* Pumps until the headless state mentions the text. */
bool waitForState(const char* text, double timeoutSeconds);
/* Whether iosGetUser's record mentions the text. */
bool userHas(const char* text);
/* Pumps until the SDK's log mentions the text. */
bool waitForLog(const char* text, double timeoutSeconds);

#endif
