#ifndef TOLVEX_EVENTS_H
#define TOLVEX_EVENTS_H

/** @file
 * The SDK's thirteen events, listed once, for C and C++. Every other list of
 * them (the C++ delegate, the application delegate's log lines and messages,
 * a game's listener) is made from this one. In the delegate's order:
 *
 * | event | argument | when |
 * |---|---|---|
 * | didFinishedLogin | | a sign-in succeeded: the user record holds the session |
 * | didFailedLogin | code | a sign-in failed: -1000 no network, -1002 no answer or the provider failed, else the service's code |
 * | didFinishedLoginForLink | | a sign-in for a link finished (iosShowLinkResult lets the player decide) |
 * | didFinishedShowLogo | | the logo screen has shown and gone |
 * | didAgreedTerms | | the player agreed to the terms (or had already); the terms screen has gone |
 * | didFinishedLogout | | signed out |
 * | didFailedLogout | | the sign-out failed (or nobody was signed in) |
 * | didNotConnectedNetwork | | never raised: a request that finds no network reports through its own event |
 * | didReceivePushUrl | text | a notification the player opened carries an address for the game |
 * | didFinishedBilling | code | a purchase ended: 0 verified, 1 restored, -1 failed, -2 cancelled |
 * | didFinishedGetAccountLinkStatus | | the linked identities were read into the user record |
 * | didReceivedBannerLink | text | the player touched a banner that links into the game |
 * | didFinishedBanner | text | a banner of the placement was skipped for today, or the placement's banners have all gone |
 */

/** Calls X(name, argument, logLine, message) for each event, in order:
 * - name: the event, as the delegate's member and the message are named;
 * - argument: NONE, CODE (a 32-bit result code) or TEXT (UTF-8 text);
 * - logLine: what the application delegate logs, "%d" the code, "%@" the text;
 * - message: MESSAGE when the application delegate sends it to
 *   "TolvexListener" under its name (a code as its decimal text, no argument
 *   as ""), LOG_ONLY when it only logs it. */
#define TOLVEX_SDK_EVENTS(X) TOLVEX_SDK_EVENTS_WITH(TOLVEX_EVENT_APPLY_, X)

/** Calls X(name, argument) for each message "TolvexListener" receives: the
 * events sent as messages, then "didTerminateApp" when the application is
 * about to end. */
#define TOLVEX_LISTENER_MESSAGES(X) TOLVEX_SDK_EVENTS_WITH(TOLVEX_EVENT_AS_MESSAGE_, X) X(didTerminateApp, NONE)

/** The table itself: M(context, name, argument, logLine, message) for each event. */
#define TOLVEX_SDK_EVENTS_WITH(M, C)                                                 \
  M(C, didFinishedLogin, NONE, "didFinishedLogin", MESSAGE)                          \
  M(C, didFailedLogin, CODE, "didFailedLogin - code : %d", MESSAGE)                  \
  M(C, didFinishedLoginForLink, NONE, "didFinishedLoginForLink", MESSAGE)            \
  M(C, didFinishedShowLogo, NONE, "didFinishedShowLogo", MESSAGE)                    \
  M(C, didAgreedTerms, NONE, "didAgreedTerms", MESSAGE)                              \
  M(C, didFinishedLogout, NONE, "didFinishedLogout", MESSAGE)                        \
  M(C, didFailedLogout, NONE, "didFailedLogout", MESSAGE)                            \
  M(C, didNotConnectedNetwork, NONE, "didNotConnectedNetwork", LOG_ONLY)             \
  M(C, didReceivePushUrl, TEXT, "didReceivePushUrl : %@", MESSAGE)                   \
  M(C, didFinishedBilling, CODE, "didFinishedBilling : %d", MESSAGE)                 \
  M(C, didFinishedGetAccountLinkStatus, NONE, "didFinishedGetAccountLinkStatus", MESSAGE) \
  M(C, didReceivedBannerLink, TEXT, "didReceivedBannerLink - linkURL : %@", MESSAGE) \
  M(C, didFinishedBanner, TEXT, "didFinishedBanner - name : %@", MESSAGE)

/** TOLVEX_SDK_EVENTS's step: one event to X. */
#define TOLVEX_EVENT_APPLY_(X, name, argument, logLine, message) X(name, argument, logLine, message)
/** TOLVEX_LISTENER_MESSAGES's step: one event to X when it is sent as a message. */
#define TOLVEX_EVENT_AS_MESSAGE_(X, name, argument, logLine, message) TOLVEX_EVENT_IF_##message##_(X, name, argument)
/** An event sent as a message. */
#define TOLVEX_EVENT_IF_MESSAGE_(X, name, argument) X(name, argument)
/** An event only logged: no message. */
#define TOLVEX_EVENT_IF_LOG_ONLY_(X, name, argument)

#endif /* TOLVEX_EVENTS_H */
