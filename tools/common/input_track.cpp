/*
 * Decides from the input's head whether frames come straight from the reader or through a demuxer.
 * open() comes first and creates container_ for a container; select() then picks the track, and
 * frames() gives the source to split. The other methods test container_ to tell the two cases
 * apart, and without libavformat a container is refused in open().
 */
#include "input_track.h"

#include <cstring>
#include <strings.h>

namespace softrkv::tools
{

bool InputTrack::open()
{
    // Relies on the head peeked before; nothing is read here.
    const Container container = detect_container(reader_.head());
    if (container == Container::none) {
        if (!track_.language.empty())
            return diagnostics_.fail(input_.name() +
                                     ": an elementary stream has one track, "
                                     "track 0, in no stated language");
        // No number and number 0 both pass, as both mean the one track there is.
        if (track_.number.value_or(0) != 0)
            return diagnostics_.fail(input_.name() +
                                     ": an elementary stream has one track, "
                                     "track 0");
        return true;
    }
#ifdef SOFTRKV_HAVE_LIBAVFORMAT
    std::string error;
    container_.emplace(reader_);
    if (!container_->open(input_.name(), error))
        return diagnostics_.fail(error);
    return true;
#else
    return diagnostics_.fail(
        input_.name() + ": " + container_text(container) +
        ", and this softrkv was built without libavformat, so it " +
        std::string(does_) +
        " only AC-3 / E-AC-3 elementary streams; extract the track with " +
        extraction_hint(input_.path()));
#endif
}

bool InputTrack::select()
{
#ifdef SOFTRKV_HAVE_LIBAVFORMAT
    // For an elementary stream open() has already checked the track choice.
    if (!container_)
        return true;
    // Track 0 is the default. A language, where given, overrides the number.
    int number = track_.number.value_or(0);
    if (!track_.language.empty()) {
        // The first AC-3 / E-AC-3 track in that language, as mpv's --alang.
        std::optional<int> found;
        std::string stated;
        for (const auto &t : container_->audio_tracks()) {
            // Entries without a track number cannot be chosen, so their languages are not offered
            // in the message either.
            if (!t.track)
                continue;
            // Case is ignored, so "ENG" finds "eng". The loop goes on after a match, but the first
            // one stays.
            if (!found &&
                ::strcasecmp(t.language.c_str(), track_.language.c_str()) == 0)
                found = t.track;
            // Commas around both sides make whole names match: "en" is not found in ", eng, deu,"
            // and is added, while a second "eng" is not.
            if (!t.language.empty() &&
                (", " + stated + ",").find(", " + t.language + ",") ==
                    std::string::npos)
                stated += (stated.empty() ? "" : ", ") + t.language;
        }
        if (!found)
            return diagnostics_.fail(
                input_.name() + ": no AC-3 / E-AC-3 track in '" +
                track_.language + "'" +
                (stated.empty() ? "; none states its language"
                                : " (they are in " + stated + ")") +
                "; --list-tracks shows them");
        number = *found;
    }
    std::string error;
    if (!container_->select(number, error))
        return diagnostics_.fail(input_.name() + ": " + error);
#endif
    return true;
}

// For a container the source lives inside this object, so the reference must not outlast it. The
// reader serves the peeked head again, so an elementary stream loses no bytes.
ByteSource &InputTrack::frames()
{
#ifdef SOFTRKV_HAVE_LIBAVFORMAT
    if (container_)
        return *container_;
#endif
    return reader_;
}

// The text is made when the function is called, so it can be handed out before the run and still
// tell of a later error. It holds `this` and must not outlive the object.
std::function<std::string()> InputTrack::read_error() const
{
    return [this] {
#ifdef SOFTRKV_HAVE_LIBAVFORMAT
        if (container_ && !container_->error().empty())
            return container_->error();
#endif
        return std::string(std::strerror(reader_.error()));
    };
}

std::string InputTrack::track_text() const
{
#ifdef SOFTRKV_HAVE_LIBAVFORMAT
    if (container_)
        return container_->track_text();
#endif
    return {};
}

double InputTrack::duration_seconds() const
{
#ifdef SOFTRKV_HAVE_LIBAVFORMAT
    if (container_)
        return container_->duration_seconds();
#endif
    return 0;
}

// Like read_error(), the function returned looks at the container when called and needs this
// object alive.
std::function<std::string()> InputTrack::ac3_tracks() const
{
    return [this] {
        std::string text;
#ifdef SOFTRKV_HAVE_LIBAVFORMAT
        if (container_)
            for (const auto &t : container_->audio_tracks()) {
                if (!t.track || t.codec != "ac3")
                    continue;
                if (!text.empty())
                    text += ", ";
                // One entry reads "--track 1 (stream 2, 48000 Hz, 6 channels, eng)"; the language
                // is left out where the track states none.
                text += "--track " + std::to_string(*t.track) + " (stream " +
                        std::to_string(t.stream) + ", " +
                        std::to_string(t.sample_rate) + " Hz, " +
                        std::to_string(t.channels) + " channels" +
                        (t.language.empty() ? "" : ", " + t.language) + ")";
            }
#endif
        return text;
    };
}

// An elementary stream has no demuxer and so gives no warnings here.
void InputTrack::warn_complaints() const
{
#ifdef SOFTRKV_HAVE_LIBAVFORMAT
    if (container_)
        for (const auto &complaint : container_->complaints())
            diagnostics_.warn(input_.name() + ": " + complaint);
#endif
}

} // namespace softrkv::tools
