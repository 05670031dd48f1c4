# Sources of src/core/app (paths relative to src/core).
