# Writes the audio fixtures of the Windows backend's tests into OUT:
#   tone.mp3, tone.wma    5 s of a 440 Hz sine, stereo
#   two words, tone.mp3   the MP3 again under a name with a space and a comma
#   long.mp3, long.wma    30 s of the same, for the end-to-end run
#   not-audio.mp3         a text file with a music file's name
#   never-opens.m4a       10 ms of silence in ALAC, whose open never returns under Wine
#   cut.wma               a 20 s WMA cut after 50,000 bytes, as a broken download leaves
#                         it: about 3 s of sound, then the data ends
#   noise.mp3             300,000 bytes of noise under an MP3 name, the same every time
#   held.wav              20 s of a sine in PCM, which MCI's waveaudio device plays with
#                         "play ... wait", a command that returns only at the file's end
# Usage: cmake -DOUT=<folder> -P make_fixtures.cmake
if(NOT OUT)
  message(FATAL_ERROR "OUT is not set")
endif()
file(MAKE_DIRECTORY "${OUT}")

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${OUT}" RESULT_VARIABLE result
                  OUTPUT_QUIET ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${result}): ${errors}")
  endif()
endfunction()

if(NOT EXISTS "${OUT}/tone.mp3" OR NOT EXISTS "${OUT}/tone.wma")
  run(sox -n -r 44100 -c 2 -b 16 tone.wav synth 5 sine 440)
  run(lame -S tone.wav tone.mp3)
  run(ffmpeg -y -loglevel error -i tone.wav -c:a wmav2 tone.wma)
  file(REMOVE "${OUT}/tone.wav")
endif()
if(NOT EXISTS "${OUT}/long.mp3" OR NOT EXISTS "${OUT}/long.wma")
  run(sox -n -r 44100 -c 2 -b 16 long.wav synth 30 sine 330)
  run(lame -S long.wav long.mp3)
  run(ffmpeg -y -loglevel error -i long.wav -c:a wmav2 long.wma)
  file(REMOVE "${OUT}/long.wav")
endif()
file(COPY_FILE "${OUT}/tone.mp3" "${OUT}/two words, tone.mp3" ONLY_IF_DIFFERENT)
file(WRITE "${OUT}/not-audio.mp3" "This is a text file, not an MP3 stream.\n")
if(NOT EXISTS "${OUT}/never-opens.m4a")
  run(ffmpeg -y -loglevel error -f lavfi -i anullsrc=d=0.01 -c:a alac never-opens.m4a)
endif()
if(NOT EXISTS "${OUT}/cut.wma")
  run(sox -n -r 44100 -c 2 -b 16 whole.wav synth 20 sine 550)
  run(ffmpeg -y -loglevel error -i whole.wav -c:a wmav2 cut.wma)
  run(truncate -s 50000 cut.wma)
  file(REMOVE "${OUT}/whole.wav")
endif()
if(NOT EXISTS "${OUT}/noise.mp3")
  # Raw samples of sox's white noise, repeatable with -R.
  run(sox -R -V1 -n -t raw -r 44100 -c 2 -b 16 -e signed-integer noise.mp3 synth 1.7007 whitenoise)
endif()
if(NOT EXISTS "${OUT}/held.wav")
  run(sox -n -r 22050 -c 1 -b 16 held.wav synth 20 sine 660)
endif()
