#ifndef TOLVEX_EVENTS_H
#define TOLVEX_EVENTS_H

/* The SDK's thirteen events, listed once, in the delegate's order. Every other
   list of them (the C++ delegate, the application delegate's log lines and
   messages, a game's listener) is made from this one:

     #define SHOW(name, argument, logLine, message) ...
     TOLVEX_SDK_EVENTS(SHOW)

   name      the event, as the delegate's member and the message are named;
   argument  NONE, CODE (a 32-bit result code) or TEXT (UTF-8 text);
   logLine   what the application delegate logs, "%d" the code, "%@" the text;
   message   MESSAGE: the application delegate sends it to "TolvexListener"
             under its name (a code as its decimal text, no argument as "");
             LOG_ONLY: it is only logged. */
#define TOLVEX_SDK_EVENTS(X) TOLVEX_SDK_EVENTS_WITH(TOLVEX_EVENT_APPLY_, X)

/* The messages "TolvexListener" receives: the events sent as messages, then
   "didTerminateApp" when the application is about to end.
     X(name, argument) */
#define TOLVEX_LISTENER_MESSAGES(X) TOLVEX_SDK_EVENTS_WITH(TOLVEX_EVENT_AS_MESSAGE_, X) X(didTerminateApp, NONE)

/* The table itself: M(context, name, argument, logLine, message) for each event. */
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

#define TOLVEX_EVENT_APPLY_(X, name, argument, logLine, message) X(name, argument, logLine, message)
#define TOLVEX_EVENT_AS_MESSAGE_(X, name, argument, logLine, message) TOLVEX_EVENT_IF_##message##_(X, name, argument)
#define TOLVEX_EVENT_IF_MESSAGE_(X, name, argument) X(name, argument)
#define TOLVEX_EVENT_IF_LOG_ONLY_(X, name, argument)

#endif /* TOLVEX_EVENTS_H */
