/* Prints the JACK transport as a timebase master publishes it, once per
 * interval: the state, whether a bar/beat/tick position is given, and if so
 * the bar, beat, tick, tempo and metre.
 *
 *   jack_transport_probe COUNT INTERVAL_MS
 *
 * One line each: "rolling|stopped|starting bbt BAR BEAT TICK BPM BEATS_PER_BAR BEAT_TYPE"
 * or "rolling|stopped|starting none" (nobody publishes a position: no master).
 */
#include <jack/jack.h>
#include <jack/transport.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main (int argc, char** argv)
{
    const int count = argc > 1 ? atoi (argv[1]) : 1;
    const int intervalMs = argc > 2 ? atoi (argv[2]) : 100;
    jack_status_t status;
    jack_client_t* client = jack_client_open ("transport-probe", JackNoStartServer, &status);

    if (client == NULL)
    {
        fprintf (stderr, "jack_transport_probe: no JACK server\n");
        return 2;
    }

    for (int i = 0; i < count; ++i)
    {
        jack_position_t position;
        const jack_transport_state_t state = jack_transport_query (client, &position);
        const char* stateName = state == JackTransportRolling ? "rolling" : (state == JackTransportStopped ? "stopped" : "starting");

        if (position.valid & JackPositionBBT)
            printf ("%s bbt %d %d %d %.4f %.1f %.1f\n", stateName, position.bar, position.beat, position.tick,
                    position.beats_per_minute, position.beats_per_bar, position.beat_type);
        else
            printf ("%s none\n", stateName);

        fflush (stdout);

        if (i + 1 < count)
            usleep ((useconds_t) intervalMs * 1000u);
    }

    jack_client_close (client);
    return 0;
}
