/*
 * Plays Ogg files by decoding Theora pictures into a texture and Vorbis samples into a mix
 * callback, paced by the time passed to update. Bytes go from the file into the sync state, come
 * out as pages, are routed to the two stream states and leave those as packets for the decoders.
 * set_file has to find a Theora stream and complete its headers before play is accepted. The two
 * header counts also tell release_stream what there is to clear. There is no seeking, so stop
 * rewinds by closing and reopening the file. The resource and loader at the end hand a path to new
 * playbacks.
 */
#include "modules/theora/video_stream_theora.h"

#include <cstdio>
#include <cstring>

#include "core/class_db.h"
#include "core/os/file_access.h"
#include "core/project_settings.h"
#include "support/yuv_to_rgba.h"

// An Ogg page can reach about 64 KiB, so some sixteen reads of this size may pass before one page
// is complete. Callers therefore keep reading while bytes arrive, even when no page came out.
static const int READ_CHUNK = 4096;
static const int AUDIO_CHUNK_FLOATS = 4096;

// The zeroing is needed for cleanup: set_file can refuse a file after three Vorbis headers but
// before vorbis_synthesis_init. release_stream then still clears vorbis_work and vorbis_dsp, which
// must hold null pointers at that point.
VideoStreamPlaybackTheora::VideoStreamPlaybackTheora() {
	memset(&sync_state, 0, sizeof(sync_state));
	memset(&page, 0, sizeof(page));
	memset(&vorbis_stream, 0, sizeof(vorbis_stream));
	memset(&theora_stream, 0, sizeof(theora_stream));
	memset(&theora_info, 0, sizeof(theora_info));
	memset(&theora_comment, 0, sizeof(theora_comment));
	memset(&vorbis_info_block, 0, sizeof(vorbis_info_block));
	memset(&vorbis_dsp, 0, sizeof(vorbis_dsp));
	memset(&vorbis_work, 0, sizeof(vorbis_work));
	memset(&vorbis_comments, 0, sizeof(vorbis_comments));
	texture.create_new();
}

VideoStreamPlaybackTheora::~VideoStreamPlaybackTheora() {
	release_stream();
	if (file) {
		file->close();
		free_object(file);
		file = nullptr;
	}
	texture.unref();
	frame_data.resize(0);
}

// Returns the bytes added to the sync state. Zero stands for the end of the file as well as for a
// sync buffer that could not be had, and callers treat both as the end of input.
int VideoStreamPlaybackTheora::read_file_chunk() {
	char *buffer = ogg_sync_buffer(&sync_state, READ_CHUNK);
	if (!buffer) {
		return 0;
	}
	const uint64_t bytes = file->get_buffer(reinterpret_cast<uint8_t *>(buffer), READ_CHUNK);
	ogg_sync_wrote(&sync_state, long(bytes));
	return int(bytes);
}

// The page is offered to both streams without looking at its serial number, because
// ogg_stream_pagein rejects a page that belongs to another stream. A stream whose header count is
// still 0 has no initialised state and must not be given pages.
void VideoStreamPlaybackTheora::route_page(ogg_page *p_page) {
	if (theora_headers > 0) {
		ogg_stream_pagein(&theora_stream, p_page);
		if (theora_stream.e_o_s) {
			theora_eos = true;
		}
	}
	if (vorbis_headers > 0) {
		ogg_stream_pagein(&vorbis_stream, p_page);
		if (vorbis_stream.e_o_s) {
			vorbis_eos = true;
		}
	}
}

int VideoStreamPlaybackTheora::route_buffered_pages() {
	int pages = 0;
	while (ogg_sync_pageout(&sync_state, &page) > 0) {
		route_page(&page);
		pages++;
	}
	return pages;
}

bool VideoStreamPlaybackTheora::read_and_route() {
	const int bytes = read_file_chunk();
	// The routing comes first in the condition so that it runs whatever was read: pages buffered
	// earlier can still come out after the file has ended.
	return route_buffered_pages() > 0 || bytes > 0;
}

// Releasing also closes the file and nulls it, so a later play is refused. The caller frees the
// setup record itself, since only set_file holds it.
void VideoStreamPlaybackTheora::fail_headers(const char *p_message) {
	fputs(p_message, stderr);
	release_stream();
}

void VideoStreamPlaybackTheora::set_file(const String &p_file) {
	// Refused while playing; stop gets past this because release_stream has cleared the flag
	// before it calls here.
	ERR_FAIL_COND(playing);
	file_path = p_file;
	release_stream();
	file = FileAccess::open(p_file, FileAccess::READ);
	ERR_FAIL_COND(!file);

	ogg_sync_init(&sync_state);
	vorbis_info_init(&vorbis_info_block);
	vorbis_comment_init(&vorbis_comments);
	vorbis_records_live = true;
	th_comment_init(&theora_comment);
	th_info_init(&theora_info);
	theora_eos = false;
	vorbis_eos = false;
	video_ended = false;
	// The track is read only here, so a change made during playback takes effect when the file is
	// next opened. Track 1 skips the first Vorbis stream and takes the second; a number past the
	// last one leaves the video without sound.
	int skip_vorbis = audio_track;
	th_setup_info *setup = nullptr;
	ogg_packet packet;

	// The first pages of every logical stream come before all others: they tell which
	// stream is which.
	bool identifying = true;
	while (identifying) {
		if (read_file_chunk() == 0) {
			break;
		}
		while (ogg_sync_pageout(&sync_state, &page) > 0) {
			// The first page that does not begin a stream ends the search. It must still be
			// routed, as it may already carry the next headers of a chosen stream.
			if (!ogg_page_bos(&page)) {
				route_page(&page);
				identifying = false;
				break;
			}
			// Each beginning page gets a stream state of its own, from which its first packet is
			// tried as a Theora header and then as a Vorbis one.
			ogg_stream_state trial;
			ogg_stream_init(&trial, ogg_page_serialno(&page));
			ogg_stream_pagein(&trial, &page);
			const bool has_packet = ogg_stream_packetout(&trial, &packet) == 1;
			if (has_packet && theora_headers == 0 && th_decode_headerin(&theora_info, &theora_comment, &setup, &packet) >= 0) {
				// The copy takes over the heap blocks of the trial state, so the trial is not
				// cleared on this path; clearing it would free memory the kept stream still uses.
				// The first header packet is already consumed, hence the count of 1.
				memcpy(&theora_stream, &trial, sizeof(trial));
				theora_headers = 1;
			} else if (has_packet && vorbis_headers == 0 &&
					vorbis_synthesis_headerin(&vorbis_info_block, &vorbis_comments, &packet) >= 0) {
				if (skip_vorbis > 0) {
					skip_vorbis--;
					ogg_stream_clear(&trial);
					// A Vorbis info record that already holds an identification header does not
					// accept a second one, so it is emptied before the next track is tried.
					vorbis_info_clear(&vorbis_info_block);
					vorbis_comment_clear(&vorbis_comments);
					vorbis_info_init(&vorbis_info_block);
					vorbis_comment_init(&vorbis_comments);
				} else {
					memcpy(&vorbis_stream, &trial, sizeof(trial));
					vorbis_headers = 1;
				}
			} else {
				ogg_stream_clear(&trial);
			}
		}
	}

	// Each codec has three header packets. Packets already in the streams are used first, then
	// pages left in the sync state, and only then is the file read. Packets behind the third
	// header stay queued for update.
	while ((theora_headers > 0 && theora_headers < 3) || (vorbis_headers > 0 && vorbis_headers < 3)) {
		int result;
		while (theora_headers > 0 && theora_headers < 3 && (result = ogg_stream_packetout(&theora_stream, &packet)) != 0) {
			if (result < 0 || th_decode_headerin(&theora_info, &theora_comment, &setup, &packet) == 0) {
				th_setup_free(setup);
				fail_headers("Error parsing Theora stream headers; corrupt stream?\n");
				return;
			}
			theora_headers++;
		}
		while (vorbis_headers > 0 && vorbis_headers < 3 && (result = ogg_stream_packetout(&vorbis_stream, &packet)) != 0) {
			if (result < 0 || vorbis_synthesis_headerin(&vorbis_info_block, &vorbis_comments, &packet) != 0) {
				th_setup_free(setup);
				fail_headers("Error parsing Vorbis stream headers; corrupt stream?\n");
				return;
			}
			vorbis_headers++;
		}
		if (ogg_sync_pageout(&sync_state, &page) > 0) {
			route_page(&page);
		} else if (read_file_chunk() == 0) {
			th_setup_free(setup);
			fail_headers("End of file while searching for codec headers.\n");
			return;
		}
	}

	if (theora_headers == 0) {
		// Without a picture there is nothing to play: the file is refused as if it had
		// failed to open, so that play is refused too and no update waits for a frame.
		th_setup_free(setup);
		release_stream();
		return;
	}

	// A picture the engine's images cannot hold is never decoded: the decoder's own frames
	// would be as large.
	const bool too_large = theora_info.pic_width == 0 || theora_info.pic_height == 0 ||
			theora_info.frame_width > uint32_t(Image::MAX_WIDTH) || theora_info.frame_height > uint32_t(Image::MAX_HEIGHT);
	// Checked before the decoder is allocated, since its reference frames take the size of the
	// coded frame. The release comes before the error macro because that macro returns.
	if (too_large) {
		th_setup_free(setup);
		release_stream();
		ERR_FAIL_COND(too_large);
	}
	decoder = th_decode_alloc(&theora_info, setup);
	pixel_format = theora_info.pixel_fmt;
	if (pixel_format != TH_PF_420 && pixel_format != TH_PF_422 && pixel_format != TH_PF_444) {
		// Only a message is printed here and the file stays open; publish_frame checks the format
		// again and leaves the texture alone.
		printf(" video\n  (UNKNOWN Chroma sampling!)\n");
	}
	if (decoder) {
		// Level 0 turns the decoder's post-processing off.
		int level = 0;
		th_decode_ctl(decoder, TH_DECCTL_SET_PPLEVEL, &level, sizeof(level));
	}
	// The picture region is what is shown; the coded frame around it is padding.
	frame_width = int(theora_info.pic_width);
	frame_height = int(theora_info.pic_height);
	texture->create(frame_width, frame_height, Image::FORMAT_RGBA8, Texture::FLAG_FILTER | Texture::FLAG_VIDEO_SURFACE);
	// The setup record is needed only while the decoder is being allocated, so it can be freed
	// now.
	th_setup_free(setup);

	// Synthesis can start only after all three Vorbis headers were read. Without a Vorbis stream
	// the records are cleared at once, and the flag keeps release_stream from clearing them again.
	if (vorbis_headers > 0) {
		vorbis_synthesis_init(&vorbis_dsp, &vorbis_info_block);
		vorbis_block_init(&vorbis_dsp, &vorbis_work);
	} else {
		vorbis_info_clear(&vorbis_info_block);
		vorbis_comment_clear(&vorbis_comments);
		vorbis_records_live = false;
	}
	playback_time = 0.0;
	playing = false;
	audio_frames_written = 0;
}

// An open file marks that there is state to release, so a second call returns at once. The last
// picture stays in the texture.
void VideoStreamPlaybackTheora::release_stream() {
	if (!file) {
		return;
	}
	if (vorbis_headers > 0) {
		ogg_stream_clear(&vorbis_stream);
		if (vorbis_headers >= 3) {
			// The order matters: the block refers to the synthesis state, which in turn refers to
			// the info record, so the info record is cleared last.
			vorbis_block_clear(&vorbis_work);
			vorbis_dsp_clear(&vorbis_dsp);
		}
		vorbis_comment_clear(&vorbis_comments);
		vorbis_info_clear(&vorbis_info_block);
		vorbis_headers = 0;
		vorbis_records_live = false;
	}
	if (vorbis_records_live) {
		// Headers that failed before a Vorbis stream was found.
		vorbis_comment_clear(&vorbis_comments);
		vorbis_info_clear(&vorbis_info_block);
		vorbis_records_live = false;
	}
	if (theora_headers > 0) {
		ogg_stream_clear(&theora_stream);
		if (decoder) {
			th_decode_free(decoder);
			decoder = nullptr;
		}
		th_comment_clear(&theora_comment);
		th_info_clear(&theora_info);
		theora_headers = 0;
	}
	ogg_sync_clear(&sync_state);
	frame_time = 0.0;
	theora_eos = false;
	vorbis_eos = false;
	video_ended = false;
	file->close();
	free_object(file);
	file = nullptr;
	playing = false;
}

// Playback time held back by the compensation: with 100 ms, a playback time of 1.0 s gives a clock
// of 0.9 s. It is negative at the start, and update handles neither sound nor picture until it
// reaches 0.
double VideoStreamPlaybackTheora::clock() const {
	return double(float(playback_time - delay_compensation));
}

void VideoStreamPlaybackTheora::stop() {
	if (playing) {
		// Reopening is the rewind: it leaves the headers read and the decoders fresh for the next
		// play. If the file cannot be opened again, the playback is left without one.
		release_stream();
		set_file(file_path);
	}
	playing = false;
	playback_time = 0.0;
}

void VideoStreamPlaybackTheora::play() {
	// Without a file there is nothing that could ever end: playing is refused.
	ERR_FAIL_COND(!file);
	// Playing again while playing restarts from the beginning. The file is checked a second time
	// because stop reopens it, which can fail.
	if (playing) {
		stop();
		ERR_FAIL_COND(!file);
	} else {
		playback_time = 0.0;
	}
	playing = true;
	delay_compensation = 0.0;
	if (ProjectSettings *settings = ProjectSettings::get_singleton()) {
		delay_compensation = double(settings->get("audio/video_delay_compensation_ms")) / 1000.0;
	}
}

void VideoStreamPlaybackTheora::seek(float) {
	WARN_PRINT_ONCE(VIDEO_STREAM_SEEK_UNSUPPORTED);
}

void VideoStreamPlaybackTheora::set_mix_callback(AudioMixCallback p_callback, void *p_userdata) {
	mix_callback = p_callback;
	mix_user_data = p_userdata;
}

int VideoStreamPlaybackTheora::get_channels() const {
	return vorbis_headers > 0 ? vorbis_info_block.channels : 0;
}

int VideoStreamPlaybackTheora::get_mix_rate() const {
	return vorbis_headers > 0 ? int(vorbis_info_block.rate) : 0;
}

// Interleaves the decoder's separate channel arrays into the buffer: frame j of channel c goes to
// j * channels + c. With two channels a chunk holds 4096 / 2 = 2048 frames.
bool VideoStreamPlaybackTheora::offer_pending_audio() {
	float **pcm;
	const int available = vorbis_synthesis_pcmout(&vorbis_dsp, &pcm);
	if (available <= 0) {
		return true;
	}
	const int channels = vorbis_info_block.channels;
	const int chunk_frames = AUDIO_CHUNK_FLOATS / channels;
	float buffer[AUDIO_CHUNK_FLOATS];
	int taken = 0;
	bool full = false;
	while (taken < available) {
		const int m = (available - taken) < chunk_frames ? (available - taken) : chunk_frames;
		for (int j = 0; j < m; j++) {
			for (int c = 0; c < channels; c++) {
				buffer[j * channels + c] = pcm[c][taken + j];
			}
		}
		// Without a callback the samples count as taken, so the audio position still moves on and
		// the video is not held up.
		int accepted = m;
		if (mix_callback) {
			accepted = mix_callback(mix_user_data, buffer, m);
			accepted = accepted < 0 ? 0 : (accepted > m ? m : accepted);
		}
		taken += accepted;
		if (accepted < m) {
			full = true;
			break;
		}
	}
	// Only the accepted frames are consumed; the synthesis state keeps the rest and returns them
	// at the next call.
	vorbis_synthesis_read(&vorbis_dsp, taken);
	audio_frames_written += taken;
	return !full;
}

// Whether the synthesis state or the Vorbis stream state still holds audio.
bool VideoStreamPlaybackTheora::vorbis_has_pending_audio() {
	float **pcm;
	if (vorbis_synthesis_pcmout(&vorbis_dsp, &pcm) > 0) {
		return true;
	}
	ogg_packet packet;
	// Peeking leaves the packet in the stream for deliver_remaining_audio to decode.
	return ogg_stream_packetpeek(&vorbis_stream, &packet) == 1;
}

// After the last picture: every remaining sample goes to the callback as it takes them,
// reading on to the end of the file; then the playback ends.
void VideoStreamPlaybackTheora::deliver_remaining_audio() {
	ogg_packet packet;
	for (;;) {
		if (!offer_pending_audio()) {
			return; // Full: the rest follows at the next update.
		}
		if (ogg_stream_packetout(&vorbis_stream, &packet) > 0) {
			if (vorbis_synthesis(&vorbis_work, &packet) == 0) {
				vorbis_synthesis_blockin(&vorbis_dsp, &vorbis_work);
			}
			continue;
		}
		// Reached only when neither samples nor a packet came out, so buffered audio goes out
		// before the end of the stream is acted on.
		if (vorbis_eos || !read_and_route()) {
			stop();
			return;
		}
	}
}

// Once the current frame has expired, sound is handed over first and then pictures are decoded
// until one is not late. Both loops take what is buffered, and the file is read only when one of
// them still lacks something.
void VideoStreamPlaybackTheora::update(float p_delta) {
	if (!file || !playing || paused) {
		return;
	}
	playback_time += double(p_delta);
	if (video_ended) {
		deliver_remaining_audio();
		return;
	}
	// frame_time is when the current picture stops being due. At 25 frames a second the first ends
	// at 0.04 s, so an update at 0.02 s changes nothing and one at 0.05 s goes on to the next.
	if (frame_time > clock()) {
		return;
	}

	bool frame_done = false;
	bool audio_done = vorbis_headers == 0;
	ogg_packet packet;
	while (!frame_done || (!audio_done && !vorbis_eos)) {
		if (vorbis_headers > 0 && !audio_done) {
			for (;;) {
				bool full = false;
				float **pcm;
				if (vorbis_synthesis_pcmout(&vorbis_dsp, &pcm) > 0) {
					full = !offer_pending_audio();
				} else if (ogg_stream_packetout(&vorbis_stream, &packet) > 0) {
					if (vorbis_synthesis(&vorbis_work, &packet) == 0) {
						vorbis_synthesis_blockin(&vorbis_dsp, &vorbis_work);
					}
				} else {
					break;
				}
				// Compares the seconds of sound handed over since the file was opened with
				// frame_time: 1800 frames at 44100 Hz are about 0.041 s, enough for a picture
				// ending at 0.04 s.
				audio_done = float(audio_frames_written) / float(vorbis_info_block.rate) > frame_time;
				if (full || audio_done) {
					break;
				}
			}
		}

		while (theora_headers > 0 && !frame_done) {
			if (ogg_stream_packetout(&theora_stream, &packet) <= 0) {
				// No packet and no further page means the last picture was shown. If sound is
				// still to come, video_ended sends later updates straight to
				// deliver_remaining_audio; otherwise the playback stops.
				if (theora_eos) {
					if (vorbis_headers > 0 && (!vorbis_eos || vorbis_has_pending_audio())) {
						video_ended = true;
						deliver_remaining_audio();
					} else {
						stop();
					}
					return;
				}
				break;
			}
			// Without a decoder the packets are just drained, so the end of the stream is still
			// reached.
			if (!decoder) {
				continue;
			}
			// Ogg gives a granule position only to the last packet that ends on a page and -1 to
			// the others; the decoder counts on from the last known position.
			if (packet.granulepos >= 0) {
				th_decode_ctl(decoder, TH_DECCTL_SET_GRANPOS, &packet.granulepos, sizeof(packet.granulepos));
			}
			ogg_int64_t granule = -1;
			if (th_decode_packetin(decoder, &packet, &granule) != 0) {
				continue;
			}
			frame_time = granule >= 0 ? th_granule_time(decoder, granule) : -1.0;
			// Late pictures are decoded but not shown, because later ones are predicted from them.
			// With the clock at 0.13 s, pictures ending at 0.08 and 0.12 s are passed over and the
			// one ending at 0.16 s is kept.
			if (frame_time >= clock()) {
				frame_done = true;
			}
		}

		if (!frame_done || !audio_done) {
			if (!read_and_route()) {
				// The file ended without the end-of-stream page that would have closed
				// the loop: what was decoded is shown, and a missing frame ends the video.
				if (!frame_done) {
					stop();
					return;
				}
				break;
			}
		}
	}
	publish_frame();
}

// Converts only the latest decoded picture, so those passed over in update cost no colour
// conversion.
void VideoStreamPlaybackTheora::publish_frame() {
	if (!decoder) {
		return;
	}
	th_ycbcr_buffer planes;
	if (th_decode_ycbcr_out(decoder, planes) != 0) {
		return;
	}
	if (pixel_format != TH_PF_420 && pixel_format != TH_PF_422 && pixel_format != TH_PF_444) {
		return;
	}
	const int w = frame_width;
	const int h = frame_height;
	if (w <= 0 || h <= 0 || frame_data.resize(w * h * 4) != OK) {
		return;
	}
	// 4:2:0 halves the chroma planes both ways, 4:2:2 only across, and 4:4:4 not at all.
	const int x_shift = pixel_format == TH_PF_444 ? 0 : 1;
	const int y_shift = pixel_format == TH_PF_420 ? 1 : 0;
	int pic_x = int(theora_info.pic_x);
	const int pic_y = int(theora_info.pic_y);
	// The converters pair pixels from an even column; an odd picture offset converts from
	// the column before it, one pixel wider, and drops that first column.
	const int lead = x_shift ? (pic_x & 1) : 0;
	pic_x -= lead;
	const int lead_y = y_shift ? (pic_y & 1) : 0;
	const int top = pic_y - lead_y;
	const int cw = w + lead;
	const int ch = h + lead_y;
	const uint8_t *y = planes[0].data + ptrdiff_t(top) * planes[0].stride + pic_x;
	const uint8_t *u = planes[1].data + ptrdiff_t(top >> y_shift) * planes[1].stride + (pic_x >> x_shift);
	const uint8_t *v = planes[2].data + ptrdiff_t(top >> y_shift) * planes[2].stride + (pic_x >> x_shift);
	PoolVector<uint8_t>::Write write = frame_data.write();
	uint8_t *dst = write.ptr();
	PoolVector<uint8_t> scratch;
	if (lead || lead_y) {
		if (scratch.resize(cw * ch * 4) != OK) {
			return;
		}
		PoolVector<uint8_t>::Write sw = scratch.write();
		uint8_t *s = sw.ptr();
		// 4:4:4 needs no case here, as both leads are 0 when neither shift is set.
		if (pixel_format == TH_PF_420) {
			yuv420_to_rgba8(s, y, u, v, cw, ch, planes[0].stride, planes[1].stride, cw * 4);
		} else if (pixel_format == TH_PF_422) {
			yuv422_to_rgba8(s, y, u, v, cw, ch, planes[0].stride, planes[1].stride, cw * 4);
		}
		for (int r = 0; r < h; r++) {
			// Skips lead_y rows and lead columns of the wider scratch picture and packs the rest
			// into rows of w pixels.
			memcpy(dst + size_t(r) * w * 4, s + (size_t(r + lead_y) * cw + lead) * 4, size_t(w) * 4);
		}
	} else if (pixel_format == TH_PF_420) {
		yuv420_to_rgba8(dst, y, u, v, w, h, planes[0].stride, planes[1].stride, w * 4);
	} else if (pixel_format == TH_PF_422) {
		yuv422_to_rgba8(dst, y, u, v, w, h, planes[0].stride, planes[1].stride, w * 4);
	} else {
		yuv444_to_rgba8(dst, y, u, v, w, h, planes[0].stride, planes[1].stride, w * 4);
	}
	// Write access to the pixels ends before the image is built from them.
	write.release();
	Ref<Image> image = Ref<Image>(new_object<Image>(w, h, false, Image::FORMAT_RGBA8, frame_data));
	texture->set_data(image);
}

// ---- The resource ----

void VideoStreamTheora::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_file", &VideoStreamTheora::set_file);
	ClassDB::bind_method("get_file", &VideoStreamTheora::get_file);
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "file", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL),
			"set_file", "get_file");
}

Ref<VideoStreamPlayback> VideoStreamTheora::instance_playback() {
	Ref<VideoStreamPlaybackTheora> playback;
	playback.create_new();
	// The track must be set before the file, because set_file picks the Vorbis stream while
	// reading the headers. A file that fails to open still gives a playback, one whose play is
	// refused.
	playback->set_audio_track(audio_track);
	playback->set_file(file);
	return playback;
}

// ---- The loader ----

Ref<Resource> ResourceFormatLoaderTheora::load(const String &p_path, const String &, Error *r_error) {
	return load_video_stream_file<VideoStreamTheora>(p_path, r_error);
}

void ResourceFormatLoaderTheora::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("ogv");
}

bool ResourceFormatLoaderTheora::handles_type(const String &p_type) const {
	return ClassDB::is_parent_class(p_type, "VideoStream");
}

String ResourceFormatLoaderTheora::get_resource_type(const String &p_path) const {
	// The extension is compared in lower case, so "CLIP.OGV" matches too; other paths give an
	// empty type.
	return p_path.get_extension().to_lower() == "ogv" ? "VideoStreamTheora" : "";
}

static Ref<ResourceFormatLoaderTheora> resource_loader_theora;

void register_theora_types() {
	// The check keeps a repeated call from adding a second loader.
	if (resource_loader_theora.is_null()) {
		resource_loader_theora.create_new();
		ResourceLoader::add_resource_format_loader(resource_loader_theora, true);
	}
	ClassDB::register_class<VideoStreamTheora>();
	ClassDB::register_virtual_class<VideoStreamPlaybackTheora>();
}

void unregister_theora_types() {
	if (resource_loader_theora.is_valid()) {
		ResourceLoader::remove_resource_format_loader(resource_loader_theora);
		// Dropping the static reference here lets the loader go now instead of when statics are
		// destroyed at exit, and lets a later register call create a new one.
		resource_loader_theora.unref();
	}
}
