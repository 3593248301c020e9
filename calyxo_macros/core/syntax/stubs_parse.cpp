// Temporary stubs, replaced by the real parser (all replaced now).
