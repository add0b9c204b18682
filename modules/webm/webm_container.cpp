/*
 * Turns a WebM file into decoded pictures and sound. Building a WebmContainerReader parses the
 * file once: the parser pulls bytes through MkvReader, WebmIndexBuilder writes the tracks and the
 * place of each frame into the container, and one video and one audio track are picked.
 * read_packet() then walks that index forward and loads compressed frames into the caller's
 * packets. The decoders are built from the finished container, whose chosen tracks give them codec
 * and format, and take those packets one by one. Parser and frame reads share one file position,
 * so parsing has to end before read_at() is used.
 */
#include "modules/webm/webm_container.h"

#include <cstdlib>
#include <cstring>

#include <opus.h>
#include <vpx/vp8dx.h>
#include <webm/callback.h>
#include <webm/webm_parser.h>

#include "core/error_macros.h"
#include "core/os/file_access.h"

// ---- Reader ----

MkvReader::MkvReader(const String &p_path) {
	file = FileAccess::open(p_path, FileAccess::READ);
	ERR_FAIL_COND(!file);
	length = file->get_len();
}

MkvReader::~MkvReader() {
	if (file) {
		file->close();
		free_object(file);
	}
}

bool MkvReader::read_at(uint64_t p_position, uint64_t p_length, uint8_t *p_buffer) {
	// Subtracting, after the position is known to be in range, avoids the wrap that p_position +
	// p_length could have. With 1000 bytes, 100 at 900 pass and 101 do not.
	if (!file || p_position > length || p_length > length - p_position) {
		return false;
	}
	if (file->get_position() != p_position) {
		file->seek(p_position);
	}
	return file->get_buffer(p_buffer, p_length) == p_length;
}

webm::Status MkvReader::Read(std::size_t p_count, std::uint8_t *p_buffer, std::uint64_t *r_read) {
	*r_read = 0;
	if (!file) {
		return webm::Status(webm::Status::kEndOfFile);
	}
	*r_read = file->get_buffer(p_buffer, p_count);
	if (*r_read == p_count) {
		return webm::Status(webm::Status::kOkCompleted);
	}
	return webm::Status(*r_read > 0 ? webm::Status::kOkPartial : webm::Status::kEndOfFile);
}

webm::Status MkvReader::Skip(std::uint64_t p_count, std::uint64_t *r_skipped) {
	*r_skipped = 0;
	if (!file) {
		return webm::Status(webm::Status::kEndOfFile);
	}
	const uint64_t at = file->get_position();
	// The skip is cut at the end of the file: at 990 of 1000 bytes, a skip of 50 moves 10 and
	// reports partial, and the next moves 0 and reports the end.
	const uint64_t left = at < length ? length - at : 0;
	const uint64_t n = p_count < left ? p_count : left;
	file->seek(at + n);
	*r_skipped = n;
	if (n == p_count) {
		return webm::Status(webm::Status::kOkCompleted);
	}
	return webm::Status(n > 0 ? webm::Status::kOkPartial : webm::Status::kEndOfFile);
}

std::uint64_t MkvReader::Position() const {
	return file ? file->get_position() : 0;
}

WebmPacket::~WebmPacket() {
	// free(), because read_packet() grows the buffer with realloc().
	free(buffer);
}

// ---- Container ----

// Collects the tracks, the duration and where every frame lies, in file order.
class WebmIndexBuilder : public webm::Callback {
	WebmContainerReader &container;
	// Nanoseconds per timecode unit; Matroska's default of one millisecond holds until OnInfo()
	// brings the file's value.
	uint64_t timecode_scale = 1000000;
	uint64_t cluster_timecode = 0;
	uint64_t block_track = 0;
	double block_time = 0.0;
	bool block_key = false;
	// Frames of the block group being read: its references decide the key flag.
	size_t group_first_frame = 0;

	// Both kinds of block come through here, and OnFrame() copies these values to each frame
	// inside, so laced frames share one time. Block timecodes count from their cluster: cluster
	// 5000, block 40 and scale 1000000 give 5040 * 1000000 / 1e9 = 5.04 seconds.
	void begin_block(const webm::Block &p_block, bool p_key) {
		block_track = p_block.track_number;
		// In double: the file's timecodes and scale may be anything, their product too.
		block_time = (double(cluster_timecode) + double(p_block.timecode)) * double(timecode_scale) / 1e9;
		block_key = p_key;
	}

public:
	explicit WebmIndexBuilder(WebmContainerReader &p_container) :
			container(p_container) {}

	webm::Status OnInfo(const webm::ElementMetadata &, const webm::Info &p_info) override {
		timecode_scale = p_info.timecode_scale.value();
		if (p_info.duration.is_present()) {
			container.duration_ns = p_info.duration.value() * double(timecode_scale);
		}
		return webm::Status(webm::Status::kOkCompleted);
	}

	webm::Status OnTrackEntry(const webm::ElementMetadata &, const webm::TrackEntry &p_entry) override {
		WebmContainerReader::Track track;
		track.number = p_entry.track_number.value();
		track.type = uint64_t(p_entry.track_type.value());
		track.has_codec_id = p_entry.codec_id.is_present() && !p_entry.codec_id.value().empty();
		track.codec_id = String::utf8(p_entry.codec_id.value().c_str());
		track.codec_private = p_entry.codec_private.value();
		if (p_entry.video.is_present()) {
			track.pixel_width = p_entry.video.value().pixel_width.value();
			track.pixel_height = p_entry.video.value().pixel_height.value();
		}
		if (p_entry.audio.is_present()) {
			track.sampling_rate = p_entry.audio.value().sampling_frequency.value();
			// No decoder runs at a rate outside this range, and it must convert to an int.
			if (!(track.sampling_rate > 0.0 && track.sampling_rate <= 1e7)) {
				// NaN lands here too, since it fails both comparisons in the negated test.
				track.sampling_rate = 0.0;
			}
			track.channels = p_entry.audio.value().channels.value();
		}
		container.tracks.push_back(track);
		return webm::Status(webm::Status::kOkCompleted);
	}

	webm::Status OnClusterBegin(const webm::ElementMetadata &, const webm::Cluster &p_cluster, webm::Action *r_action) override {
		cluster_timecode = p_cluster.timecode.value();
		*r_action = webm::Action::kRead;
		return webm::Status(webm::Status::kOkCompleted);
	}

	webm::Status OnSimpleBlockBegin(const webm::ElementMetadata &, const webm::SimpleBlock &p_block, webm::Action *r_action) override {
		begin_block(p_block, p_block.is_key_frame);
		*r_action = webm::Action::kRead;
		return webm::Status(webm::Status::kOkCompleted);
	}

	webm::Status OnBlockGroupBegin(const webm::ElementMetadata &, webm::Action *r_action) override {
		group_first_frame = container.frames.size();
		*r_action = webm::Action::kRead;
		return webm::Status(webm::Status::kOkCompleted);
	}

	webm::Status OnBlockBegin(const webm::ElementMetadata &, const webm::Block &p_block, webm::Action *r_action) override {
		// The references that decide the key flag are known only when the group ends; false stands
		// until then.
		begin_block(p_block, false);
		*r_action = webm::Action::kRead;
		return webm::Status(webm::Status::kOkCompleted);
	}

	webm::Status OnBlockGroupEnd(const webm::ElementMetadata &, const webm::BlockGroup &p_group) override {
		// A block that refers to no other block is a key frame.
		const bool key = p_group.references.empty();
		// A laced block gives several frames, and all of them take the group's flag.
		for (size_t i = group_first_frame; i < container.frames.size(); i++) {
			container.frames[i].key = key;
		}
		return webm::Status(webm::Status::kOkCompleted);
	}

	webm::Status OnFrame(const webm::FrameMetadata &p_metadata, webm::Reader *p_reader, std::uint64_t *r_remaining) override {
		WebmContainerReader::Frame frame;
		frame.track = block_track;
		frame.position = p_metadata.position;
		frame.size = p_metadata.size;
		frame.time = block_time;
		frame.key = block_key;
		container.frames.push_back(frame);
		// Only the frame's place is kept. The base method skips the payload through
		// MkvReader::Skip(), so indexing does not load it.
		return webm::Callback::OnFrame(p_metadata, p_reader, r_remaining);
	}
};

// Builds the index, then chooses the tracks. A null or unopened reader leaves both track indices
// at -1 and is_open() false, but the destructor still deletes it.
WebmContainerReader::WebmContainerReader(MkvReader *p_reader, int p_video_index, int p_audio_index) :
		reader(p_reader) {
	if (!reader || !reader->is_open()) {
		return;
	}
	WebmIndexBuilder builder(*this);
	webm::WebmParser parser;
	parser.Feed(&builder, reader);
	// A file cut short or damaged further on still plays what came before; frames whose
	// bytes the file does not hold are dropped.
	const uint64_t length = reader->get_length();
	size_t kept = 0;
	for (size_t i = 0; i < frames.size(); i++) {
		// The position is tested first so that the subtraction cannot wrap: in a 1000 byte file, a
		// frame of 200 at 900 is dropped, as 200 > 100. Kept frames slide down in place, in file
		// order.
		if (frames[i].position <= length && frames[i].size <= length - frames[i].position) {
			frames[kept++] = frames[i];
		}
	}
	frames.resize(kept);

	int running_video = -1;
	int running_audio = -1;
	for (size_t i = 0; i < tracks.size(); i++) {
		const Track &t = tracks[i];
		// Blocks name their track by number, and 0 is no track's.
		if (!t.has_codec_id || t.number == 0) {
			continue;
		}
		// running_video counts the video tracks considered so far, from 0, unsupported codecs
		// included. A supported track replaces the choice until the count reaches p_video_index:
		// of three VP9 tracks, index 1 takes the first, then the second, and leaves the third. An
		// index past the end settles on the last supported track instead of none. Audio, type 2,
		// works alike.
		if (t.type == 1 && (video_track < 0 || running_video != p_video_index)) {
			if (t.codec_id == "V_VP8") {
				video_track = int(i);
				video_codec = VIDEO_VP8;
			} else if (t.codec_id == "V_VP9") {
				video_track = int(i);
				video_codec = VIDEO_VP9;
			}
			running_video++;
		} else if (t.type == 2 && (audio_track < 0 || running_audio != p_audio_index)) {
			if (t.codec_id == "A_VORBIS") {
				audio_track = int(i);
				audio_codec = AUDIO_VORBIS;
			} else if (t.codec_id == "A_OPUS") {
				audio_track = int(i);
				audio_codec = AUDIO_OPUS;
			}
			running_audio++;
		}
	}
	open = video_track >= 0 || audio_track >= 0;
}

WebmContainerReader::~WebmContainerReader() {
	delete reader;
}

// Walks the index once, forwards. Frames of a track whose packet is null are passed over for good,
// so asking for one track alone loses the other's frames on the way. A success fills one packet
// and leaves the other at size 0, which tells the caller which one it got.
bool WebmContainerReader::read_packet(WebmPacket *p_video, WebmPacket *p_audio) {
	// 0 stands for a track that is not wanted; the constructor picks no track numbered 0, so it
	// cannot match a chosen one.
	const uint64_t want_video = (p_video && video_track >= 0) ? tracks[size_t(video_track)].number : 0;
	const uint64_t want_audio = (p_audio && audio_track >= 0) ? tracks[size_t(audio_track)].number : 0;
	if (p_video) {
		p_video->size = 0;
	}
	if (p_audio) {
		p_audio->size = 0;
	}
	if ((want_video == 0 && want_audio == 0) || at_end) {
		return false;
	}
	while (next_frame < frames.size()) {
		const Frame &frame = frames[next_frame++];
		WebmPacket *packet = nullptr;
		if (want_video != 0 && frame.track == want_video) {
			packet = p_video;
		} else if (want_audio != 0 && frame.track == want_audio) {
			packet = p_audio;
		} else {
			continue;
		}
		// A packet that has held 5000 bytes takes a later frame of 3000 without allocating. If
		// realloc() fails, the old buffer remains and still belongs to the packet.
		if (int64_t(frame.size) > packet->capacity) {
			uint8_t *grown = static_cast<uint8_t *>(realloc(packet->buffer, size_t(frame.size)));
			if (!grown) {
				// Nothing after this frame could be read in order: reading ends here.
				at_end = true;
				return false;
			}
			packet->buffer = grown;
			packet->capacity = int64_t(frame.size);
		}
		packet->size = int64_t(frame.size);
		packet->time = frame.time;
		packet->key = frame.key;
		if (!reader->read_at(frame.position, frame.size, packet->buffer)) {
			// The file ends or fails here; a playback waiting for more would never finish.
			packet->size = 0;
			at_end = true;
			return false;
		}
		return true;
	}
	at_end = true;
	return false;
}

int WebmContainerReader::get_width() const {
	return video_track >= 0 ? int(tracks[size_t(video_track)].pixel_width) : 0;
}

int WebmContainerReader::get_height() const {
	return video_track >= 0 ? int(tracks[size_t(video_track)].pixel_height) : 0;
}

double WebmContainerReader::get_sampling_rate() const {
	return audio_track >= 0 ? tracks[size_t(audio_track)].sampling_rate : 0.0;
}

int WebmContainerReader::get_channels() const {
	return audio_track >= 0 ? int(tracks[size_t(audio_track)].channels) : 0;
}

const std::vector<uint8_t> &WebmContainerReader::get_codec_private() const {
	// Static, so that the returned reference stays valid when there is no audio track.
	static const std::vector<uint8_t> none;
	return audio_track >= 0 ? tracks[size_t(audio_track)].codec_private : none;
}

// ---- Video ----

int VpxVideoDecoder::thread_count_for(int p_processors) {
	// 0 gives 1 thread, 6 stays 6, and both 12 and -1 give 8.
	if (p_processors == 0) {
		return 1;
	}
	if (p_processors > 8 || p_processors < 0) {
		return 8;
	}
	return p_processors;
}

VpxVideoDecoder::VpxVideoDecoder(const WebmContainerReader &p_container, int p_thread_count) {
	const WebmContainerReader::VideoCodec codec = p_container.get_video_codec();
	if (codec == WebmContainerReader::VIDEO_NONE) {
		return;
	}
	vpx_codec_dec_cfg_t config = {};
	config.threads = unsigned(p_thread_count);
	vpx_codec_iface_t *iface = vpx_codec_vp8_dx();
	vpx_codec_flags_t flags = 0;
	if (codec == WebmContainerReader::VIDEO_VP9) {
		iface = vpx_codec_vp9_dx();
		// With frame threading libvpx works on several pictures at once and hands them out late.
		// delayed_frames, 3 for 4 threads, lets callers allow for that; VP8 leaves it at 0.
		delayed_frames = p_thread_count - 1;
		if (delayed_frames > 0) {
			flags |= VPX_CODEC_USE_FRAME_THREADING;
		}
	}
	context = new vpx_codec_ctx_t;
	if (vpx_codec_dec_init(context, iface, &config, flags) != VPX_CODEC_OK) {
		delete context;
		context = nullptr;
	}
}

VpxVideoDecoder::~VpxVideoDecoder() {
	if (context) {
		vpx_codec_destroy(context);
		delete context;
	}
}

bool VpxVideoDecoder::decode(const WebmPacket &p_packet) {
	// The iterator belongs to the pictures of one decode call; null makes get_picture() start at
	// the first new one.
	iterator = nullptr;
	// libvpx takes the size as an unsigned int, hence the upper limit. An empty packet is refused
	// because null data of size 0 is the flush call that drain() makes.
	if (!context || p_packet.size <= 0 || p_packet.size > int64_t(UINT32_MAX)) {
		return false;
	}
	return vpx_codec_decode(context, p_packet.buffer, unsigned(p_packet.size), nullptr, 0) == VPX_CODEC_OK;
}

bool VpxVideoDecoder::drain() {
	iterator = nullptr;
	return context && vpx_codec_decode(context, nullptr, 0, nullptr, 0) == VPX_CODEC_OK;
}

// Gives one picture per call, as a packet may yield none or several. PICTURE_UNSUPPORTED has used
// up its picture too, so the next call goes on to the one after it.
VpxVideoDecoder::PictureResult VpxVideoDecoder::get_picture(DecodedPicture &r_picture) {
	if (!context) {
		return PICTURE_NONE;
	}
	vpx_image_t *image = vpx_codec_get_frame(context, &iterator);
	if (!image) {
		return PICTURE_NONE;
	}
	// A picture that names no colour space is given the last one named.
	if (image->cs != VPX_CS_UNKNOWN) {
		last_color_space = int(image->cs);
	}
	if (!(image->fmt & VPX_IMG_FMT_PLANAR) || (image->fmt & VPX_IMG_FMT_HAS_ALPHA) || (image->fmt & VPX_IMG_FMT_HIGHBITDEPTH)) {
		return PICTURE_UNSUPPORTED;
	}
	if (image->stride[0] == 0 || image->stride[1] == 0 || image->stride[2] == 0) {
		return PICTURE_NONE;
	}
	const bool flip = (image->fmt & VPX_IMG_FMT_UV_FLIP) != 0;
	const int u = flip ? 2 : 1;
	const int v = flip ? 1 : 2;
	r_picture.width = int(image->d_w);
	r_picture.height = int(image->d_h);
	r_picture.color_space = last_color_space;
	r_picture.chroma_shift_x = int(image->x_chroma_shift);
	r_picture.chroma_shift_y = int(image->y_chroma_shift);
	r_picture.planes[0] = image->planes[0];
	r_picture.planes[1] = image->planes[u];
	r_picture.planes[2] = image->planes[v];
	r_picture.strides[0] = image->stride[0];
	r_picture.strides[1] = image->stride[u];
	r_picture.strides[2] = image->stride[v];
	return PICTURE_OK;
}

// ---- Audio ----

bool split_vorbis_private_data(const uint8_t *p_data, size_t p_size, const uint8_t *r_headers[3], size_t r_lengths[3]) {
	// The first byte is the number of packets less one, so 2 means three headers; at least two
	// size bytes must follow.
	if (!p_data || p_size < 3 || p_data[0] != 2) {
		return false;
	}
	// Two sizes, each a run of 255s ended by a smaller byte; the third header takes the rest.
	size_t at = 1;
	size_t sizes[2] = { 0, 0 };
	for (int h = 0; h < 2; h++) {
		for (;;) {
			if (at >= p_size) {
				return false;
			}
			const uint8_t b = p_data[at++];
			// A size of 600 is stored as 255, 255, 90, and one of exactly 255 as 255, 0, because
			// only a smaller byte ends the run.
			sizes[h] += b;
			if (b < 255) {
				break;
			}
		}
	}
	// at is no more than p_size here, and subtracting in two steps keeps large sizes from
	// wrapping. The headers returned point into p_data, which has to outlive them.
	if (sizes[0] > p_size - at || sizes[1] > p_size - at - sizes[0]) {
		return false;
	}
	r_headers[0] = p_data + at;
	r_headers[1] = r_headers[0] + sizes[0];
	r_headers[2] = r_headers[1] + sizes[1];
	r_lengths[0] = sizes[0];
	r_lengths[1] = sizes[1];
	r_lengths[2] = p_size - at - sizes[0] - sizes[1];
	return true;
}

WebmAudioDecoder::WebmAudioDecoder(const WebmContainerReader &p_container) {
	channels = p_container.get_channels();
	if (channels <= 0) {
		return;
	}
	if (p_container.get_audio_codec() == WebmContainerReader::AUDIO_VORBIS) {
		if (!open_vorbis(p_container)) {
			close_vorbis();
		}
	} else if (p_container.get_audio_codec() == WebmContainerReader::AUDIO_OPUS) {
		int error = OPUS_OK;
		opus = opus_decoder_create(opus_int32(p_container.get_sampling_rate()), channels, &error);
		if (error != OPUS_OK) {
			if (opus) {
				opus_decoder_destroy(opus);
			}
			opus = nullptr;
			return;
		}
		// Room for 60 ms, rounded: 2880 frames at 48000 Hz. The output of decode_to_float() needs
		// this many times channels floats.
		frames_per_decode = int(p_container.get_sampling_rate() * 0.06 + 0.5);
		// The identification header ("OpusHead") names the frames at 48 kHz that the
		// encoder put before the start of the sound.
		const std::vector<uint8_t> &head = p_container.get_codec_private();
		if (head.size() >= 12 && memcmp(head.data(), "OpusHead", 8) == 0) {
			// The count is stored low byte first: 56 and 1 make 56 + 256 = 312. At an output rate
			// of 24000 Hz that becomes 156 frames to drop.
			const int pre_skip = int(head[10]) | (int(head[11]) << 8);
			skip_frames = int(int64_t(pre_skip) * int64_t(p_container.get_sampling_rate()) / 48000);
		}
	}
}

WebmAudioDecoder::~WebmAudioDecoder() {
	close_vorbis();
	if (opus) {
		opus_decoder_destroy(opus);
	}
}

void WebmAudioDecoder::close_vorbis() {
	if (!vorbis) {
		return;
	}
	// The flags tell how far open_vorbis() came, so only parts that were set up are cleared. The
	// info goes last because the synthesis state refers to it.
	if (vorbis->block_ready) {
		vorbis_block_clear(&vorbis->block);
	}
	if (vorbis->dsp_ready) {
		vorbis_dsp_clear(&vorbis->dsp);
	}
	vorbis_info_clear(&vorbis->info);
	delete vorbis;
	vorbis = nullptr;
}

// Feeds the three headers to libvorbis, then sets up synthesis. On false the state may be half
// built, and the constructor passes it to close_vorbis().
bool WebmAudioDecoder::open_vorbis(const WebmContainerReader &p_container) {
	const std::vector<uint8_t> &data = p_container.get_codec_private();
	const uint8_t *headers[3];
	size_t lengths[3];
	if (!split_vorbis_private_data(data.data(), data.size(), headers, lengths)) {
		return false;
	}

	vorbis = new VorbisState();
	vorbis_info_init(&vorbis->info);
	vorbis_comment comment;
	vorbis_comment_init(&comment);
	for (int h = 0; h < 3; h++) {
		ogg_packet packet = {};
		packet.packet = const_cast<unsigned char *>(headers[h]);
		packet.bytes = long(lengths[h]);
		// libvorbis accepts the identification header only in a packet marked as the beginning of
		// the stream.
		packet.b_o_s = h == 0;
		packet.packetno = h;
		if (vorbis_synthesis_headerin(&vorbis->info, &comment, &packet) != 0) {
			vorbis_comment_clear(&comment);
			return false;
		}
	}
	vorbis_comment_clear(&comment);
	if (vorbis_synthesis_init(&vorbis->dsp, &vorbis->info) != 0) {
		return false;
	}
	vorbis->dsp_ready = true;
	// The headers must agree with the container, whose channel count sizes the output and drives
	// the copy loop.
	if (vorbis->info.channels != channels || double(vorbis->info.rate) != p_container.get_sampling_rate()) {
		return false;
	}
	if (vorbis_block_init(&vorbis->dsp, &vorbis->block) != 0) {
		return false;
	}
	vorbis->block_ready = true;
	memset(&vorbis->packet, 0, sizeof(vorbis->packet));
	// Keeps one decode within 4096 floats: 2048 frames in stereo, 1365 with three channels.
	frames_per_decode = 4096 / channels;
	return true;
}

// Interleaves libvorbis's separate channel arrays. vorbis_synthesis_read() marks only n frames as
// used, so of 4096 stereo frames offered, 2048 are taken and 2048 wait for take_pending_frames().
int WebmAudioDecoder::take_vorbis_frames(float *p_output) {
	int written = 0;
	float **pcm;
	int offered;
	while (written < frames_per_decode && (offered = vorbis_synthesis_pcmout(&vorbis->dsp, &pcm)) > 0) {
		const int n = offered < frames_per_decode - written ? offered : frames_per_decode - written;
		for (int i = 0; i < n; i++) {
			for (int c = 0; c < channels; c++) {
				p_output[(written + i) * channels + c] = pcm[c][i];
			}
		}
		vorbis_synthesis_read(&vorbis->dsp, n);
		written += n;
	}
	return written;
}

bool WebmAudioDecoder::has_pending_frames() {
	float **pcm;
	// Asking without vorbis_synthesis_read() uses nothing up, so the frames stay for
	// take_pending_frames().
	return vorbis && vorbis_synthesis_pcmout(&vorbis->dsp, &pcm) > 0;
}

int WebmAudioDecoder::take_pending_frames(float *p_output) {
	return vorbis ? take_vorbis_frames(p_output) : 0;
}

bool WebmAudioDecoder::decode_to_float(const WebmPacket &p_packet, float *p_output, int *r_frames) {
	*r_frames = 0;
	if (vorbis) {
		vorbis->packet.packet = p_packet.buffer;
		vorbis->packet.bytes = long(p_packet.size);
		// Pending frames have to be taken before the next packet: vorbis_synthesis_blockin()
		// refuses a block while earlier samples are unread. Success may still bring 0 frames, as
		// the first audio packet only primes the overlap.
		if (vorbis_synthesis(&vorbis->block, &vorbis->packet) != 0 || vorbis_synthesis_blockin(&vorbis->dsp, &vorbis->block) != 0) {
			return false;
		}
		// What does not fit stays in the synthesis state for the next call.
		*r_frames = take_vorbis_frames(p_output);
		return true;
	}
	if (opus) {
		if (p_packet.size > INT32_MAX) {
			return false;
		}
		int n = opus_decode_float(opus, p_packet.buffer, opus_int32(p_packet.size), p_output, frames_per_decode, 0);
		if (n < 0) {
			return false;
		}
		if (skip_frames > 0) {
			// The drop can span packets: with 312 to skip, a packet of 120 frames goes whole and
			// 192 remain; a following one of 960 loses those and moves 768 to the front. The
			// ranges may overlap, hence memmove().
			const int drop = skip_frames < n ? skip_frames : n;
			memmove(p_output, p_output + size_t(drop) * channels, sizeof(float) * size_t(n - drop) * channels);
			skip_frames -= drop;
			n -= drop;
		}
		*r_frames = n;
		return true;
	}
	return false;
}
