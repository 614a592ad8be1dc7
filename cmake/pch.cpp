// Empty: this library only carries the shared precompiled header.
