#pragma once

namespace tolvex {

// Configures the Google sign-in client with the client id of the settings and
// the facade as its delegate and presentation delegate.
void configureGoogleSignIn();

}  // namespace tolvex
