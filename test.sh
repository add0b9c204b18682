#!/usr/bin/env bash
# Builds and runs the whole test suite. --sanitize: the same in build-sanitize/ with
# AddressSanitizer and UndefinedBehaviorSanitizer. --sanitize=thread: the suites that
# start threads (listed below), in build-tsan/ with ThreadSanitizer.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"

# The suites that start threads or are called from other threads, by test executable.
thread_suites=(
	# Threads, locks, command queues, the resource loader's threads, the resolver,
	# reference counts, the languages' release hooks and the per-thread lists of deferred
	# releases; the class registry's readers and writers, reports made after its lock and
	# the printer's are let go, signals, once-only reports and resources' owners.
	"test_core: Thread Mutex Semaphore Clock CommandQueueMT MessageQueueTest
		ResourceLoaderTest ResourceRoundTripTest ResourceFormatBinaryTest PackRegistryTest
		FileAccessNetworkTest IPTest
		CoreBindThread CoreBindLocks CoreBindMarshalls ReferenceHooks ReferenceCounting RefHandle
		LongChainReleaseThreads
		ObjectIds ObjectLifecycle ObjectProperties StringName Memory PoolVector VectorTest
		ClassDBDefaults ClassDBLocking ClassDBMembersDeathTest
		PrintString SignalsTest ErrorReporterThreads ResourceThreadsTest"
	# Sockets and the dummy renderer's storage read beside its writes.
	"test_drivers: NetSocketPosixTest NetSocketPosixSignalTest TCPLoopback UDPLoopback
		DummyStorageTest"
	# The audio driver's mix thread and what it calls, buses changed and read on two game
	# threads, the physics servers and the 2D server's thread wrapper, a 2D body's direct
	# state and the 2D and 3D script queries used on a worker, the probe baking thread, and
	# the servers' lock.
	"test_servers: AudioDummyDriver AudioMixTest AudioStreamBasesTest AudioEffectRecordTest
		AudioStreamGeneratorTest AudioEffectSpectralTest AudioEffectThreadsTest AudioBusThreadsTest
		Physics2DWrapMTThreads
		Physics2DServerSWLifecycle PhysicsServer3DTest PhysicsServer3DCallbackTest
		Physics2DDirectStateThreads Physics2DDirectStatePerThread Physics2DScriptQueryThreads PhysicsScript3DThreads
		ServerRegistrationTest ShapeSWBase GIProbeRenderTest RenderPathTest ServerLockThreads"
	# The audio players, the remote debugger, queues fed from other threads, the HTTP
	# request's worker, the sky's and the materials' workers; classes first made on eight
	# threads, the tree's frames, the video player's mix, and the rich text layout on a
	# thread of its own; materials, sprites, gradients, curves, shaders, primitive meshes,
	# text resources and translation notices from loading threads.
	"test_scene: AudioPlayerTest AudioPlayer2DTest AudioPlayer2DSpaceTest AudioPlayer3DTest
		AudioPlayer3DSpaceTest RemoteDebuggerTest RemoteDebuggerDrawTest SceneTreeQueueTest
		HTTPRequestTest SkyTest DynamicFontTest PackedSceneTest SpatialMaterialTest
		SceneClassRegistrationDeathTest SceneTreeFrameTest VideoPlayerTest
		RichTextLabelTest CanvasItemMaterialThreadTest ParticlesMaterialTest Sprite3DFixture
		GradientTextureTest GradientRamp SceneTreeFixture PrimitiveMeshTest ResourceFormatTextTest
		CurvePath ShaderTest"
	# The script language's locks and threads in scripts, the noise worker, TLS and the
	# networked peers, HTTPS answers from a server thread read by the request node's
	# worker; the SVG loader asked from several threads, the native script libraries set
	# from workers, an MP3 playback mixed on a thread of its own, and both 3D servers'
	# queries and body states used on a worker.
	"test_modules: ZVScriptLanguageLockTest ZVScriptResourceTest ZVScriptFunctionCallsTest
		ZVScriptEditorTest NoiseTextureTest DefaultCertificatesTest TLSPeerTest ENetPeerTest
		HTTPSClosedAnswerTest WebSocketLoopbackTest ZVScriptLanguageTest SvgLoaderTest
		NativeScriptTest NativeScriptBindingsTest NativeScriptLanguageTest PluginScriptTest
		Mp3StreamTest Physics3DDirectStateThreads Physics3DDirectStatePerThread"
	# Input events from other threads.
	"test_main: InputDefaultTest"
	# The remote debugger of the real executable, the server platform's audio driver, the
	# script programs whose workers call into the engine, those that play sound and video
	# while the mixing thread mixes them, a game whose mix falls behind real time, a 2D
	# game in each of the 2D server's thread models, and a 3D game on each 3D server whose
	# workers query and push its bodies.
	"test_platform: ZarvoDebugger OS_Server ZVScriptThreadPrograms ZVScriptMediaThreadPrograms
		AudioMixBehindGame Physics2DThreadModelGames Physics3DWorkerQueries"
	# Tangent groups built on a thread with a small stack.
	"test_support: TangentSpaceGroups"
	# Objects of every resource and node class made and freed on workers beside frames.
	"method_sweep: ThreadSweep"
)
# Tests of those suites left out: one thread only, and far too long under the sanitizer.
thread_suites_skipped=(
	AudioEffectSpectralTest.PitchShiftPhasesStayInOneCycleOverALongRun
)

build="$root/build"
opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARVO_SANITIZE=OFF)
case "${1:-}" in
--sanitize)
	# The tests this build skips, each for a behaviour the sanitizers keep from being
	# observed (scripts/skipped_tests.py lets no other reason pass):
	# - TLSContextTest.AConnectionWithoutItsBuffersFailsAndStaysCleared: under an
	#   address-space limit it leaves room for small blocks only, by freeing every other
	#   small block it took; the sanitizer's allocator keeps freed blocks in quarantine,
	#   away from new requests, so the connection's small blocks fail as well.
	build="$root/build-sanitize"
	opts=(-DCMAKE_BUILD_TYPE=Debug -DZARVO_SANITIZE=ON)
	# Allocation-failure tests need malloc to return null instead of aborting.
	export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:allocator_may_return_null=1"
	export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
	shift
	;;
--sanitize=thread)
	shift
	targets=()
	suites=()
	for entry in "${thread_suites[@]}"; do
		targets+=("${entry%%:*}")
		read -r -a names <<<"$(echo ${entry#*:})"
		suites+=("${names[@]}")
	done
	filter="^($(IFS='|'; echo "${suites[*]}"))\\."
	skipped="^($(IFS='|'; echo "${thread_suites_skipped[*]}"))\$"
	# Only the libraries outside the tree are suppressed; see the file for each reason.
	# Allocation-failure tests need malloc to return null instead of aborting.
	export TSAN_OPTIONS="suppressions=$root/scripts/tsan.supp:second_deadlock_stack=1:history_size=4:allocator_may_return_null=1"
	install_packages
	configure "$root/build-tsan" -DCMAKE_BUILD_TYPE=Debug -DZARVO_SANITIZE_THREAD=ON
	# Eight jobs: the instrumented build and its tests are heavy, and the machine is shared.
	cmake --build "$root/build-tsan" -j 8 --target "${targets[@]}"
	cd "$root/build-tsan"
	exec ctest --output-on-failure -j 8 -R "$filter" -E "$skipped" "$@"
	;;
esac

install_packages
configure_and_build "$build" "${opts[@]}"
cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"
