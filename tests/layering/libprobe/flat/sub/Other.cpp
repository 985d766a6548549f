// Fixture of the library glob.
