# ccache as the compiler's launcher (scripts/configure asks for it when it is
# installed; its cache is ccache's own, in the user's home). It sees the paths
# below the source root as relative ones and leaves the build's working folder
# out of its keys, so a fresh clone at another path reuses what an earlier
# clone compiled, by hand or by the scripts alike.
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "(^|/)ccache$")
  set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1
    ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()
