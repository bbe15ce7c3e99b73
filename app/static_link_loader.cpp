// The statically linked door loads no shared objects: a static program that
// does needs, at run time, the very C library it was linked against, which
// the linker warns about. SQLite's extension loader is the only caller of
// the loader in the door, and the door never loads an extension, so the
// link sends those calls here (--wrap in CMakeLists.txt), where they fail
// the way the loader fails on a file it cannot load.
extern "C" {

void* __wrap_dlopen(const char*, int) { return nullptr; }

void* __wrap_dlsym(void*, const char*) { return nullptr; }

int __wrap_dlclose(void*) { return 0; }

char* __wrap_dlerror() {
    static char reason[] = "this program is linked statically and loads no shared objects";
    return reason;
}

}  // extern "C"
