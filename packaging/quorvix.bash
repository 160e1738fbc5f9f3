# Bash completion of quorvix: the options, the modes, the virtual grabber's scenes and keys,
# and file names for the options that take a file.

# Adds to `candidates` the files and folders that start with $1 (folders with a slash); with $2,
# only the files whose extension, in any case, matches that extended pattern.
_quorvix_files() {
    local path
    while IFS= read -r path; do
        if [[ -d $path ]]; then
            candidates+=("$path/")
        elif [[ -z ${2-} || ${path,,} == *.@($2) ]]; then
            candidates+=("$path")
        fi
    done < <(compgen -f -- "$1")
}

_quorvix() {
    local line=${COMP_LINE:0:COMP_POINT}
    # The whole argument being completed ("--sim=card,no"), however COMP_WORDBREAKS cut it up,
    # and the part of it in front of the word that bash replaces.
    local arg=${line##*[[:space:]]}
    local word=${COMP_WORDS[COMP_CWORD]}
    local prefix=${arg%"$word"}
    local candidates=() item
    local -r images='png|bmp|ppm|pgm|jpg|jpeg|gif'

    case $arg in
    --replay=*)
        _quorvix_files "${arg#*=}" 'qvx'
        ;;
    --record=*)
        _quorvix_files "${arg#*=}"
        ;;
    --snapshot=*)
        _quorvix_files "${arg#*=}" "$images"
        ;;
    --video=*)
        _quorvix_files "${arg#*=}" 'mkv|mp4|y4m'
        ;;
    --sim=*)
        local value=${arg#--sim=}
        local done=${value%"${value##*,}"}  # the items before the last comma, with that comma
        item=${value##*,}
        if [[ -z $done ]]; then
            # The first item is the scene, or already a key.
            candidates+=(card ball)
            _quorvix_files "$item" "$images"
        fi
        candidates+=(noise= eps= drop= noburst= seed= field= stall= unplug= short= overrun=)
        local all=("${candidates[@]}")
        candidates=()
        for item in "${all[@]}"; do candidates+=("$done$item"); done
        ;;
    -*)
        candidates=(-h --help --version --replay= --record= --unpaced --duration= --headless --snapshot=
                    --video= --deterministic --aspect --list-devices --device= --wait --sim --sim= -y --overwrite)
        ;;
    *)
        # The mode, when it is the first argument that is not an option.
        local given=() count=0
        read -ra given <<<"${line:0:${#line}-${#arg}}"
        for item in "${given[@]:1}"; do [[ $item == -* ]] || count=$((count + 1)); done
        ((count == 0)) && candidates=(0 1 2 3 4 5 6)
        ;;
    esac

    COMPREPLY=()
    for item in "${candidates[@]}"; do
        [[ $arg == --*=* ]] && item=${arg%%=*}=$item
        [[ $item == "$arg"* ]] && COMPREPLY+=("${item#"$prefix"}")
    done
    # A value, a key or a folder goes on without a space.
    for item in "${COMPREPLY[@]}"; do
        if [[ $item == *[=,/] ]]; then
            compopt -o nospace
            break
        fi
    done
}

complete -F _quorvix quorvix
