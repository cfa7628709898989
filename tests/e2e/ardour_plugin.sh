# Sourced by the Ardour tests: offers the built plug-in to the host.
#
#   ardour_offer_plugin FORMAT PLUGIN WORK
#
# FORMAT is VST3 or LV2, PLUGIN the bundle, WORK a folder for the scanner's log.
# Uses HOME (the test's private one) and headless_check_abort.

ardour_offer_plugin() {
    local format="$1" plugin="$2" work="$3"

    if [[ $format == VST3 ]]; then
        # The host loads a VST3 only once its scanner has written a cache entry
        # newer than the module, and the cache keeps whole seconds: the fresh
        # copy is dated back a minute.
        mkdir -p "$HOME/.vst3"
        cp -r "$plugin" "$HOME/.vst3/"
        find "$HOME/.vst3" -exec touch -h -d '-1 min' {} +
        LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 /usr/lib/ardour7/ardour-vst3-scanner -f "$HOME/.vst3/$(basename "$plugin")" \
            >"$work/scan.log" 2>&1 || headless_check_abort "the host's VST3 scanner failed: $(tail -3 "$work/scan.log")"
    else
        export LV2_PATH="$plugin"
    fi
}
