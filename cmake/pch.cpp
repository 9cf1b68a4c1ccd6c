// The host of the precompiled header the static libraries share.
