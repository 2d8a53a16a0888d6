// Stands in for a module that has no source files yet, so that its object
// library can be declared.
