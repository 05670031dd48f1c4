# Sources of src/core/img (paths relative to src/core).
