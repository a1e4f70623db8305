# LLVM's linker where it is installed (scripts/setup installs lld): it links
# the sanitizer build's programs for about a third of the CPU time of the
# default one, and a build links some twenty programs.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld QUARVEL_LINKER_LLD)
if(QUARVEL_LINKER_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# quarvel_link_at_fixed_address(): the programs made after it in this folder
# and the folders below (the tests, the probe and the benches, none of them
# installed) link at a fixed address instead of as position-independent
# executables. A sanitizer build's program holds millions of addresses that
# the loader would otherwise fix up at every start: 3.5 s of each UI test's
# process before its first line, and CTest starts one process per test. The
# objects stay position independent, so a program takes Qt's functions'
# addresses through the same table as the app and compares signals the same
# way; the app itself keeps its random load address.
macro(quarvel_link_at_fixed_address)
  add_link_options(-no-pie)
endmacro()
