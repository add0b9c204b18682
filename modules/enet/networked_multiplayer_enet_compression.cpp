/*
 * Connects the engine's compressors to ENet's compression hooks. _setup_compressor installs one of
 * three choices on the host: none, ENet's own range coder, or the record whose callbacks are
 * enet_compress and enet_decompress. Those callbacks get the peer as their context and share its
 * mode and scratch buffers. Both report failure by returning 0, which ENet takes as "send it
 * uncompressed" on the way out and as a bad datagram on the way in.
 */
#include <cstring>

#include "core/error_macros.h"
#include "core/io/compression.h"
#include "modules/enet/networked_multiplayer_enet.h"

// The host's compressor is picked once a session; the operations below read the mode on
// every datagram, so a switch among the engine's compressors applies at once.
void NetworkedMultiplayerENet::_setup_compressor() {
	switch (compression_mode) {
		case COMPRESS_NONE:
			enet_host_compress(host, nullptr);
			break;
		case COMPRESS_RANGE_CODER:
			enet_host_compress_with_range_coder(host);
			break;
		case COMPRESS_FASTLZ:
		case COMPRESS_ZLIB:
		case COMPRESS_ZSTD:
			enet_host_compress(host, &enet_compressor);
			break;
	}
}

static int compression_mode_of(NetworkedMultiplayerENet::CompressionMode p_mode) {
	switch (p_mode) {
		case NetworkedMultiplayerENet::COMPRESS_FASTLZ:
			return Compression::MODE_FASTLZ;
		case NetworkedMultiplayerENet::COMPRESS_ZLIB:
			return Compression::MODE_DEFLATE;
		case NetworkedMultiplayerENet::COMPRESS_ZSTD:
			return Compression::MODE_ZSTD;
		default:
			// Covers the modes that ENet handles without these callbacks.
			return -1;
	}
}

size_t NetworkedMultiplayerENet::enet_compress(void *p_context, const ENetBuffer *p_in_buffers, size_t p_in_buffer_count,
		size_t p_in_limit, uint8_t *p_out_data, size_t p_out_limit) {
	NetworkedMultiplayerENet *enet = static_cast<NetworkedMultiplayerENet *>(p_context);
	if (enet->src_compressor_mem.size() < p_in_limit) {
		enet->src_compressor_mem.resize(p_in_limit);
	}
	// The datagram comes in pieces but the engine compresses one block, so they are joined first.
	// total is what may still be copied: with a limit of 20 and pieces of 4 and 20 bytes, 4 and
	// then 16 are taken.
	size_t total = p_in_limit;
	size_t offset = 0;
	for (size_t i = 0; i < p_in_buffer_count && total > 0; i++) {
		const size_t to_copy = MIN(total, p_in_buffers[i].dataLength);
		if (to_copy == 0) {
			continue;
		}
		memcpy(&enet->src_compressor_mem[offset], p_in_buffers[i].data, to_copy);
		offset += to_copy;
		total -= to_copy;
	}

	const int mode = compression_mode_of(enet->compression_mode);
	if (mode < 0) {
		// Reached when the mode was switched to one without an engine compressor while the host
		// still holds these callbacks.
		ERR_FAIL_V(0);
	}

	// Compression goes to a scratch buffer of the worst-case size, because the result can be
	// larger than the input and p_out_data holds only p_out_limit bytes.
	const int req_size = Compression::get_max_compressed_buffer_size(int(offset), mode);
	if (req_size <= 0) {
		return 0;
	}
	if (enet->dst_compressor_mem.size() < size_t(req_size)) {
		enet->dst_compressor_mem.resize(size_t(req_size));
	}
	const int ret = Compression::compress(enet->dst_compressor_mem.data(), enet->src_compressor_mem.data(), int(offset), mode);
	if (ret < 0) {
		return 0;
	}
	if (size_t(ret) > p_out_limit) {
		return 0; // Would not fit: the datagram goes out as it is.
	}
	memcpy(p_out_data, enet->dst_compressor_mem.data(), size_t(ret));
	return size_t(ret);
}

size_t NetworkedMultiplayerENet::enet_decompress(void *p_context, const uint8_t *p_in_data, size_t p_in_limit, uint8_t *p_out_data,
		size_t p_out_limit) {
	NetworkedMultiplayerENet *enet = static_cast<NetworkedMultiplayerENet *>(p_context);
	const int mode = compression_mode_of(enet->compression_mode);
	if (mode < 0) {
		return 0;
	}
	const int ret = Compression::decompress(p_out_data, int(p_out_limit), p_in_data, int(p_in_limit), mode);
	return ret < 0 ? 0 : size_t(ret);
}

void NetworkedMultiplayerENet::enet_compressor_destroy(void *p_context) {
	// The record and its buffers belong to the peer.
	(void)p_context;
}
