#pragma once

#include "tolvex/tolvex_export.h"

#include "tolvex/TolvexTypes.h"

// Where the facade's notification hooks enter push handling.
class TOLVEX_EXPORT TolvexAPNSListener {
 public:
  static void receiveNotification(const tolvex::JSON& userInfo);
  static void openNotification(const tolvex::JSON& userInfo);
  static void receiveLocalNotification(const tolvex::JSON& notification);
};
