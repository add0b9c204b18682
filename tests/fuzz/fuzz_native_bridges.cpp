// Native bridge records whose answers come from the fuzz bytes: a packet peer and a
// stream peer that hand back sizes, counts and errors as the bytes say, a video decoder
// whose frame sizes, frame bytes, channel counts and audio counts the bytes choose (and a
// mix callback that takes as many frames as they say), and an XR record of any version
// with controllers of any hand and button. The engine must refuse what does not fit, read
// nothing past a buffer, and leave no engine block behind.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "main/input_default.h"
#include "modules/zvnative/arvr/arvr_interface_zvnative.h"
#include "modules/zvnative/net/net_peers_zvnative.h"
#include "modules/zvnative/table_functions/records.h"
#include "modules/zvnative/videodecoder/video_stream_zvnative.h"
#include "platform/headless/os_server.h"
#include "servers/arvr/arvr_positional_tracker.h"
#include "servers/arvr_server.h"
#include "tests/fuzz/fuzz_bytes.h"
#include "tests/fuzz/fuzz_check.h"

// Drives the native packet, stream, video and XR bridges with C callbacks that take their answers
// from the same byte cursor as the code calling the engine. The order of engine calls therefore
// decides what each input byte means, and callbacks that draw bytes may run only while `run` has
// the cursor set. Start-up builds the engine parts once, registers the video decoder, writes a
// small clip and runs every bridge twice. Each input then goes through peers, video and XR in that
// order, and the count of live engine blocks must end where it began.
static OS_Server *fuzz_os = nullptr;
static ARVRServer *arvr_server = nullptr;
static InputDefault *input = nullptr;
static std::string work_dir;
static std::string video_path;
// Points at a local of `run` and is null outside it, so a callback that draws bytes must not fire
// before or after that call.
static FuzzBytes *in = nullptr;

// ---- Peers ----

static uint8_t packet_storage[256];

// Pointer, size and error are drawn separately, so a null buffer can come with OK, and the size
// can be negative or far past the 256 bytes of storage.
static zarvo_error fz_get_packet(void *, const uint8_t **r_buffer, int *r_size) {
	*r_buffer = in->byte() < 16 ? nullptr : packet_storage;
	*r_size = int(in->word());
	return in->byte() < 32 ? zarvo_error(in->small(50)) : 0;
}
static zarvo_error fz_put_packet(void *, const uint8_t *, int) {
	return 0;
}
static zarvo_int fz_packet_count(const void *) {
	return in->small(3);
}
// Honest about its buffer: never more than it holds.
static zarvo_int fz_max_packet(const void *) {
	// The added one lets the full 256 be drawn as well as zero.
	return in->small(int(sizeof(packet_storage)) + 1);
}

// Filled by position: the last two functions share a signature, so swapping them would still
// compile and give wrong answers.
static zarvo_net_packet_peer_interface packet_record = { { 3, 1 }, nullptr, fz_get_packet, fz_put_packet, fz_packet_count,
	fz_max_packet };

static zarvo_error fz_get_data(void *, uint8_t *p_buffer, int p_bytes) {
	// The engine may ask for nothing, with no buffer.
	if (p_bytes > 0) {
		// Fills all the bytes asked for, even when an error is returned afterwards, so a request
		// larger than the caller's buffer becomes a real overrun.
		memset(p_buffer, in->byte(), size_t(p_bytes));
	}
	return in->byte() < 32 ? 1 : 0;
}
static zarvo_error fz_get_partial(void *, uint8_t *p_buffer, int p_bytes, int *r_received) {
	// What is written stays within the request, for example 0 to 40 for 40 bytes, but the count
	// reported below is drawn separately and may be negative or larger.
	const int written = p_bytes > 0 ? in->small(p_bytes + 1) : 0;
	if (written > 0) {
		memset(p_buffer, 0x5a, size_t(written));
	}
	*r_received = int(in->word()); // whatever it claims
	return 0;
}
static zarvo_error fz_put_data(void *, const uint8_t *, int) {
	return 0;
}
static zarvo_error fz_put_partial(void *, const uint8_t *, int, int *r_sent) {
	*r_sent = int(in->word());
	return 0;
}
static zarvo_int fz_available(const void *) {
	return int(in->word());
}

static zarvo_net_stream_peer_interface stream_record = { { 3, 1 }, nullptr, fz_get_data, fz_get_partial, fz_put_data,
	fz_put_partial, fz_available };

static void run_peers() {
	Ref<PacketPeerZVNative> packets;
	packets.create_new();
	zvn_rows::zarvo_net_set_packet_peer_interface(packets.ptr(), &packet_record);
	for (int i = 0; i < 4; i++) {
		const uint8_t *buffer = nullptr;
		int size = -1;
		const Error err = packets->get_packet(&buffer, size);
		if (err == OK) {
			// OK promises a usable packet: a null pointer, a negative size or a claim of 300 bytes
			// must have come back as an error.
			FUZZ_CHECK(buffer == packet_storage && size >= 0 && size <= int(sizeof(packet_storage)));
		}
		Variant value;
		packets->get_var(value);
		PoolByteArray array;
		packets->get_packet_array(array);
	}
	Ref<StreamPeerZVNative> stream;
	stream.create_new();
	zvn_rows::zarvo_net_set_stream_peer_interface(stream.ptr(), &stream_record);
	for (int i = 0; i < 4; i++) {
		uint8_t buffer[64];
		// At most 64, the size of the buffer, so any overrun comes from the bridge and not from
		// this request.
		const int asked = in->small(65);
		int received = -1;
		if (stream->get_partial_data(buffer, asked, received) == OK) {
			// The callback's claim is any 32-bit value; one outside 0 to `asked` must not be
			// passed on with OK.
			FUZZ_CHECK(received >= 0 && received <= asked);
		}
		int sent = -1;
		if (stream->put_partial_data(buffer, asked, sent) == OK) {
			FUZZ_CHECK(sent >= 0 && sent <= asked);
		}
		// Goes through the call by method name, which returns its result as a Variant, unlike the
		// direct call above.
		stream->call("get_partial_data", in->small(40));
		stream->get_u32();
		stream->get_string(in->small(40));
	}
}

// ---- Video ----

static int decoder_token;
// Raw storage for a PoolByteArray, constructed in `LLVMFuzzerInitialize` and destroyed in
// `release_engine`. `fz_frame` hands out its address, so it has to outlive every playback.
static zarvo_pool_byte_array frame_record;
static float video_position;

// The handle only has to be non-null; no callback here looks behind it.
static void *fz_vconstructor(zarvo_object *) {
	return &decoder_token;
}
static void fz_vdestructor(void *) {}
static const char *fz_vname() {
	return "fuzz";
}
static const char *fz_extension[1] = { "fz" };
static const char **fz_vextensions(int *r_count) {
	*r_count = 1;
	return fz_extension;
}
static zarvo_bool fz_open(void *, void *p_file) {
	uint8_t probe[4];
	zvn_rows::zarvo_videodecoder_file_read(p_file, probe, 4);
	// The offset can be negative or far beyond the clip, and the last argument runs from 0 to 3.
	zvn_rows::zarvo_videodecoder_file_seek(p_file, int64_t(int32_t(in->word())), in->small(4));
	video_position = 0.0f;
	return in->byte() >= 16;
}
static zarvo_real fz_length(const void *) {
	return 10.0f;
}
static zarvo_real fz_position(const void *) {
	return video_position;
}
static void fz_seek(void *, zarvo_real p_time) {
	video_position = p_time;
}
static void fz_track(void *, zarvo_int) {}
static void fz_update(void *, zarvo_real) {}
// Only a frame handed out moves the position, by 0.1 s; a null answer leaves it where it was.
static zarvo_pool_byte_array *fz_frame(void *) {
	if (in->byte() < 8) {
		return nullptr;
	}
	video_position += 0.1f;
	PoolByteArray &pixels = zvn_rows::as<PoolByteArray>(&frame_record);
	// The size takes no account of `frame_side`, so pixels and dimensions usually disagree: mostly
	// 0 to 199 bytes, sometimes up to 69999.
	pixels.resize(in->small(4) == 0 ? int(in->word() % 70000) : in->small(200));
	return &frame_record;
}
static zarvo_int fz_audio(void *, float *p_buffer, int p_frames) {
	(void)p_buffer;
	(void)p_frames;
	// Claims any number of frames, negative ones included, without writing to the buffer.
	return zarvo_int(in->word());
}
static int channels_answer;
static zarvo_int fz_channels(const void *) {
	return channels_answer;
}
static zarvo_int fz_mix_rate(const void *) {
	return 44100;
}
static float frame_side[2];
static zarvo_vector2 fz_size(const void *) {
	zarvo_vector2 v;
	memcpy(&v, frame_side, sizeof(frame_side));
	return v;
}

static const zarvo_videodecoder_interface video_record = { { 0, 1 }, nullptr, fz_vconstructor, fz_vdestructor, fz_vname,
	fz_vextensions, fz_open, fz_length, fz_position, fz_seek, fz_track, fz_update, fz_frame, fz_audio, fz_channels,
	fz_mix_rate, fz_size };

static int fz_mix(void *, const float *p_frames, int p_count) {
	// Touches every sample it is offered: a count past the buffer would read beyond it.
	float sum = 0.0f;
	// With two channels and a count of 100 this reads 200 floats; with -1 or 0 channels it reads
	// none for a positive count.
	for (int i = 0; i < p_count * channels_answer; i++) {
		sum += p_frames[i];
	}
	(void)sum;
	// Ranges from -256 to 1791, so the answer can be negative or more than was offered.
	return int(in->word() % 2048) - 256;
}

static void run_video() {
	// From -1 to 2, chosen before the stream exists so that every query during this playback gets
	// the same answer.
	channels_answer = in->small(4) - 1;
	frame_side[0] = in->small(3) == 0 ? in->lattice_real() : float(in->small(12));
	frame_side[1] = in->small(3) == 0 ? in->lattice_real() : float(in->small(12));
	Ref<VideoStreamZVNative> stream;
	stream.create_new();
	stream->set_file(String::utf8(video_path.c_str()));
	Ref<VideoStreamPlayback> playback = stream->instance_playback();
	if (playback.is_null()) {
		// The bytes not yet used go on to `run_xr`.
		return;
	}
	playback->set_mix_callback(&fz_mix, nullptr);
	playback->play();
	for (int i = 0; i < 6 && !in->done(); i++) {
		if (in->byte() < 24) {
			// Seeks reach 0 to 9.5 s, inside the 10 s that `fz_length` reports.
			playback->seek(float(in->small(20)) * 0.5f);
		}
		playback->update(float(in->small(8)) * 0.05f);
	}
}

// ---- XR ----

static int xr_token;
static void *fz_xconstructor(zarvo_object *) {
	return &xr_token;
}
static void fz_xdestructor(void *) {}
static zarvo_bool fz_xfalse(const void *) {
	return 0;
}
static zarvo_string fz_xname(const void *) {
	return zvn_rows::string_record(String("fuzz xr"));
}
static zarvo_int fz_xcaps(const void *) {
	return 1;
}

static zarvo_arvr_interface xr_record;

static void run_xr() {
	// The record is reused between inputs; clearing it leaves every function not set below null.
	memset(&xr_record, 0, sizeof(xr_record));
	xr_record.version.major = in->small(13);
	xr_record.version.minor = in->small(4);
	xr_record.constructor = fz_xconstructor;
	xr_record.destructor = fz_xdestructor;
	xr_record.get_name = fz_xname;
	xr_record.get_capabilities = fz_xcaps;
	xr_record.is_initialized = fz_xfalse;
	zvn_rows::zarvo_arvr_register_interface(&xr_record);
	// Walks backwards because each removal shortens the list. Emptying it keeps one input's
	// interface out of the next and lets the block count balance.
	for (int i = arvr_server->get_interface_count() - 1; i >= 0; i--) {
		Ref<ARVRInterface> interface = arvr_server->get_interface(i);
		interface->get_name();
		interface->get_capabilities();
		arvr_server->remove_interface(interface);
	}
	int ids[4] = {};
	for (int i = 0; i < 4; i++) {
		ids[i] = zvn_rows::zarvo_arvr_add_controller("pad", in->small(4), in->byte() & 1, in->byte() & 1);
		// The button number covers -128 to 127, and the id is used whatever
		// `zarvo_arvr_add_controller` answered.
		zvn_rows::zarvo_arvr_set_controller_button(ids[i], int(int8_t(in->byte())), in->byte() & 1);
		zvn_rows::zarvo_arvr_set_controller_axis(ids[i], int(int8_t(in->byte())), in->lattice_real(), in->byte() & 1);
	}
	for (int i = 0; i < 4; i++) {
		// Controllers left registered would still hold blocks when the caller compares counts.
		zvn_rows::zarvo_arvr_remove_controller(ids[i]);
	}
}

static void run(const uint8_t *p_data, size_t p_size) {
	FuzzBytes bytes{ p_data, p_size };
	in = &bytes;
	// Each bridge drops its references before returning, while the cursor is still set. Changing
	// this order, or the number of draws, changes what existing inputs do.
	run_peers();
	run_video();
	run_xr();
	in = nullptr;
}

static void release_engine() {
	::remove(video_path.c_str());
	::rmdir(work_dir.c_str());
	// Must come before the pool table is cleaned up, since the array was built on that table; the
	// names go after the classes that use them, and the OS object goes last.
	zvn_rows::as<PoolByteArray>(&frame_record).~PoolByteArray();
	free_object(input);
	free_object(arvr_server);
	ClassDB::cleanup();
	PoolAllocationTable::cleanup();
	CoreNameTable::release();
	StringName::cleanup();
	fuzz_os->finalize_core();
	free_object(fuzz_os);
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	fuzz_os = new_object<OS_Server>();
	fuzz_os->initialize_core();
	StringName::setup();
	PoolAllocationTable::create();
	CoreNameTable::create();
	ClassDB::class_exists("Object");
	ClassDB::register_class<Image>();
	ClassDB::register_class<ImageTexture>();
	ClassDB::register_class<ARVRInterfaceZVNative>();
	ClassDB::register_class<ARVRPositionalTracker>();
	ClassDB::register_class<StreamPeerZVNative>();
	ClassDB::register_class<PacketPeerZVNative>();
	ClassDB::register_class<VideoStreamZVNative>();
	arvr_server = new_object<ARVRServer>();
	input = new_object<InputDefault>();
	// Needs the pool table created above; the warm-up runs below already resize this array through
	// `fz_frame`.
	new (frame_record._opaque) PoolByteArray();
	zvn_rows::zarvo_videodecoder_register_decoder(&video_record);
	atexit(release_engine);

	// A writable array, because `mkdtemp` replaces the X characters in place.
	char templ[] = "/tmp/zarvo-fuzz-bridges-XXXXXX";
	const char *made = mkdtemp(templ);
	FUZZ_CHECK(made != nullptr);
	work_dir = made;
	video_path = work_dir + "/clip.fz";
	FILE *f = fopen(video_path.c_str(), "wb");
	FUZZ_CHECK(f != nullptr);
	fputs("FZVIDEO-0123456789", f);
	fclose(f);
	// What the first run of each bridge sets up for the whole run, before any block count.
	const uint8_t warm_up[64] = { 200, 3, 0, 0, 0, 100, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 200, 200, 200, 200, 200, 200 };
	run(warm_up, sizeof(warm_up));
	// The second pass repeats the same calls on state the first has already set up.
	run(warm_up, sizeof(warm_up));
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	const uint64_t blocks_before = Memory::get_live_blocks();
	run(p_data, p_size);
	// The frame the decoder keeps between inputs is not the engine's doing.
	zvn_rows::as<PoolByteArray>(&frame_record).resize(0);
	// Equality catches both a leaked block and the release of one that existed before the input.
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
