# bash completion of tracekit: its commands, each command's options, and
# file names where a file is wanted.

# The options of each command, as `tracekit help COMMAND` lists them.
_tracekit_options() {
    case $1 in
        convert) echo "--dry-run --json -j --jobs -o --output -d --output-dir -h --help --" ;;
        plot) echo "-o --output --with --own-axes -h --help --" ;;
        check | show) echo "--json -h --help --" ;;
        scale) echo "--port -h --help --" ;;
        help) echo "-h --help" ;;
    esac
}

# Completes the word at COMP_CWORD of COMP_WORDS into COMPREPLY.
_tracekit() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local previous=${COMP_WORDS[COMP_CWORD - 1]}
    local commands="convert plot check show scale help"
    COMPREPLY=()

    if [ "$COMP_CWORD" -eq 1 ]; then
        COMPREPLY=($(compgen -W "$commands -h --help --version" -- "$cur"))
        return 0
    fi

    local command=${COMP_WORDS[1]}
    if [ "$command" = help ]; then
        if [ "$COMP_CWORD" -eq 2 ] && [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "$(_tracekit_options help)" -- "$cur"))
        elif [ "$COMP_CWORD" -eq 2 ]; then
            COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        fi
        return 0
    fi
    case $command in
        convert | plot | check | show | scale) ;;
        *) return 0 ;;
    esac

    # After --, every word is a file.
    local k options_ended=false
    for ((k = 2; k < COMP_CWORD; k++)); do
        [ "${COMP_WORDS[k]}" = "--" ] && options_ended=true
    done
    if ! $options_ended; then
        case $previous in
            -j | --jobs | --port) return 0 ;;  # a number
            -o | --output | --with)
                compopt -o filenames 2>/dev/null
                COMPREPLY=($(compgen -f -- "$cur"))
                return 0
                ;;
            -d | --output-dir)
                compopt -o filenames 2>/dev/null
                COMPREPLY=($(compgen -d -- "$cur"))
                return 0
                ;;
        esac
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "$(_tracekit_options "$command")" -- "$cur"))
            return 0
        fi
    fi
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -f -- "$cur"))
    return 0
}

complete -F _tracekit tracekit
