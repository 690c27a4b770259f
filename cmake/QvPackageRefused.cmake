# Run by CPack before it packs a build that compiles in the paths of its build and source trees
# (QV_BUILD_TREE_PATHS, for a program run from its build tree): such a build makes no package.
message(FATAL_ERROR "This build names its build and source trees in what it compiles: package a build "
  "configured with -DQV_BUILD_TREE_PATHS=OFF, as scripts/package makes")
