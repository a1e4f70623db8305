# LLVM's linker where it is installed (scripts/setup installs lld): it links
# the sanitizer build's programs for about a third of the CPU time of the
# default one, and a build links some twenty programs.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld QUARVEL_LINKER_LLD)
if(QUARVEL_LINKER_LLD)
  add_link_options(-fuse-ld=lld)
endif()
