# Sources of src/core/modpack (paths relative to src/core).
