# Compiler cache settings shared by every build these scripts make (sourced by build.sh and
# test.sh; `root` is the checkout). The base folder and the sloppiness let a fresh clone hit what
# another clone cached.
#
# Depend mode takes the included files from the compiler's own dependency output: without it,
# every object missing from the cache (all of them on a new machine) was preprocessed once more
# before it was compiled. The precompiled headers (over 140 MB each) are known by the checksum
# CMake writes beside them (cmake/WrenmantleHelpers.cmake), so the cache no longer reads a whole
# header for every object that uses it.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_DEPEND=1
export CCACHE_PCH_EXTSUM=1
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
