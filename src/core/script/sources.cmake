# Sources of src/core/script (paths relative to src/core).
