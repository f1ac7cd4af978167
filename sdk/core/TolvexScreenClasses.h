#pragma once

namespace tolvex {

// Lets the features make the screens they show (the banner screen), which
// live on the floor above them. Done at launch and when the facade is made;
// doing it again changes nothing.
void registerScreenClasses();

}  // namespace tolvex
