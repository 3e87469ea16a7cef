// Compiles the shared test headers of one test folder.
