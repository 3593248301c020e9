//! Integration and UI tests of calyxo (see tests/).
