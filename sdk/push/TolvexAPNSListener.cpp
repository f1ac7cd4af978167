/*
 * Forwards remote, opened and local notifications unchanged to the TolvexPush methods of the same
 * names, keeping no state of its own.
 */
#include "push/TolvexAPNSListener.h"

#include "push/TolvexPush.h"

void TolvexAPNSListener::receiveNotification(const tolvex::JSON& userInfo) { TolvexPush::receiveNotification(userInfo); }

void TolvexAPNSListener::openNotification(const tolvex::JSON& userInfo) { TolvexPush::openNotification(userInfo); }

void TolvexAPNSListener::receiveLocalNotification(const tolvex::JSON& notification) {
  TolvexPush::receiveLocalNotification(notification);
}
