# What each part of the source tree may include. The engine, the tests, the
# benchmarks and the fuzzers include from the source root, the engine's
# internal headers too (the target engine_internal). A front-end (the
# converter's command line, the windows, tarncrypt) includes from folders of
# the build tree that show only its own folder and the engine's public
# headers, as links into the source tree: an include of an engine-internal
# header there finds no file, and does not compile.

set(include_roots ${PROJECT_BINARY_DIR}/include_roots)

# The engine's headers that a front-end may include.
set(ENGINE_PUBLIC_HEADERS conversion.h games.h packing.h platform.h process.h status.h)

# link_source(path root): `root`/`path` is a link to the source tree's `path`.
function(link_source path root)
  get_filename_component(parent ${root}/${path} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${path} ${root}/${path} SYMBOLIC)
endfunction()

# The engine's public headers, as engine/<name> under this folder.
set(ENGINE_PUBLIC_INCLUDE_DIR ${include_roots}/engine)
foreach(header ${ENGINE_PUBLIC_HEADERS})
  link_source(engine/${header} ${ENGINE_PUBLIC_INCLUDE_DIR})
endforeach()

# add_front_end_include_root(target folder): `target`, and whatever links
# it, includes the source folder `folder` (e.g. cli, tools/tarncrypt) as
# "folder/...", and nothing else of the source tree.
function(add_front_end_include_root target folder)
  set(root ${include_roots}/${target})
  link_source(${folder} ${root})
  target_include_directories(${target} PUBLIC ${root})
endfunction()
