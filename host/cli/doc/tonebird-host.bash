# bash completion for tonebird-host: commands, options, plug-in names from the
# search folders, program names, and files of the kinds each option takes.

# The plug-in names found where tonebird-host looks, file names without .so.
_tonebird_host_plugins() {
    local IFS=: folder folders=()
    [[ -n ${LXVST_PATH-} ]] && folders+=($LXVST_PATH)
    [[ -n ${VST_PATH-} ]] && folders+=($VST_PATH)
    folders+=("$HOME/.vst" "$HOME/.lxvst" /usr/local/lib/vst /usr/local/lib/lxvst
              /usr/local/lib64/vst /usr/local/lib64/lxvst /usr/lib/vst /usr/lib/lxvst
              /usr/lib64/vst /usr/lib64/lxvst)
    for folder in "${folders[@]}"; do
        [[ -d $folder ]] || continue
        find -L "$folder" -maxdepth 8 -type f -name '*.so' 2>/dev/null
    done | sed -e 's|.*/||' -e 's|\.so$||' | sort -u
}

# The program names of the plug-in named by $1, as info lists them.
_tonebird_host_programs() {
    "$2" info "$1" 2>/dev/null |
        sed -n '/^Programs:/,/^Parameters:/{/^ *[0-9][0-9]*  /s/^ *[0-9][0-9]*  //p}'
}

_tonebird_host() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local host=${COMP_WORDS[0]} command=${COMP_WORDS[1]-} options
    COMPREPLY=()
    if ((COMP_CWORD == 1)); then
        COMPREPLY=($(compgen -W 'list info render edit play --help --version' -- "$cur"))
        return 0
    fi
    case $command in
        list) options='--json --timeout --help' ;;
        info) options='--program --help' ;;
        render) options='--program --bank --preset --force --set --rate --bits --channels
                         --type --block --no-split --tail --gain --normalize --dither
                         --midi-channel --program-changes --quiet --help' ;;
        edit) options='--program --bank --preset --force --set --save-preset --save-bank
                       --screenshot --help' ;;
        play) options='--program --bank --preset --force --set --no-editor --midi --audio
                       --name --quiet --help' ;;
        *) return 0 ;;
    esac
    # The operands so far, options and their values left out.
    local i word operands=()
    for ((i = 2; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        case $word in
            --program|-p|--bank|--preset|--set|-s|--rate|-r|--bits|-b|--channels|-c|--type|-t|\
            --block|--tail|--gain|-g|--midi-channel|--save-preset|--save-bank|--screenshot|\
            --midi|--audio|--name|--timeout) ((i++)) ;;
            -*) ;;
            *) operands+=("$word") ;;
        esac
    done
    case $prev in
        --program|-p)
            if ((${#operands[@]} > 0)); then
                local IFS=$'\n' name names=()
                for name in $(_tonebird_host_programs "${operands[0]}" "$host"); do
                    [[ $name == "$cur"* ]] && names+=("$(printf '%q' "$name")")
                done
                COMPREPLY=("${names[@]}")
            fi
            return 0 ;;
        --bank|--save-bank) COMPREPLY=($(compgen -f -X '!*.[fF][xX][bB]' -- "$cur") $(compgen -d -- "$cur")); return 0 ;;
        --preset|--save-preset) COMPREPLY=($(compgen -f -X '!*.[fF][xX][pP]' -- "$cur") $(compgen -d -- "$cur")); return 0 ;;
        --screenshot) COMPREPLY=($(compgen -f -X '!*.png' -- "$cur") $(compgen -d -- "$cur")); return 0 ;;
        --bits|-b) COMPREPLY=($(compgen -W '16 24 32f' -- "$cur")); return 0 ;;
        --channels|-c) COMPREPLY=($(compgen -W '1 2' -- "$cur")); return 0 ;;
        --type|-t) COMPREPLY=($(compgen -W 'wav flac' -- "$cur")); return 0 ;;
        --tail) COMPREPLY=($(compgen -W 'auto' -- "$cur")); return 0 ;;
        --rate|-r) COMPREPLY=($(compgen -W '44100 48000 88200 96000 96k 192k' -- "$cur")); return 0 ;;
        --set|-s|--block|--gain|-g|--midi-channel|--midi|--audio|--name|--timeout) return 0 ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return 0
    fi
    case ${#operands[@]} in
        0) COMPREPLY=($(compgen -W "$(_tonebird_host_plugins)" -- "$cur") $(compgen -f -- "$cur")) ;;
        1) [[ $command == render ]] && COMPREPLY=($(compgen -f -X '!*.mid' -- "$cur") $(compgen -d -- "$cur")) ;;
        2) [[ $command == render ]] && COMPREPLY=($(compgen -f -- "$cur")) ;;
    esac
    return 0
}

complete -F _tonebird_host tonebird-host
