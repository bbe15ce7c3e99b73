// The statically linked door finds the frames an exception unwinds through
// in the sorted table the link writes (--eh-frame-hdr in CMakeLists.txt),
// as a dynamically linked program does. The C runtime's start-up code for
// static programs registers the whole unsorted frame list instead, and the
// first exception thrown (every call ends with one, ProgramEnd) then sorts
// all of it: about 23 million instructions, most of the CPU a call takes.
// The link sends that registration here (--wrap), where nothing is
// registered, so the unwinder looks the table up through the program's
// headers.
extern "C" {

void __wrap___register_frame_info(const void*, void*) {}

void* __wrap___deregister_frame_info(const void*) { return nullptr; }

}  // extern "C"
