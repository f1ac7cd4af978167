#pragma once

namespace tolvex::gtk {

// GLib's main context drives the SDK's loop: a source that sleeps on the
// descriptors the loop waits on and until its next timer, and runs one turn
// of it when either is due. Attached once, to the default main context.
void attachLoopSource();

}  // namespace tolvex::gtk
