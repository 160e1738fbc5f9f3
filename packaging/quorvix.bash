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
    # The whole argument being completed ("--sim=card,no"), and the part of it in front of the
    # text that readline replaces: up to its last character of COMP_WORDBREAKS. (Right after
    # such a character bash's word is the character itself, "=" after "--replay=", which
    # readline does not replace: taken as the word, each candidate got a second "=".)
    local arg=${line##*[[:space:]]}
    local breaks=${COMP_WORDBREAKS-$' \t\n"\'@><=;|&(:'}
    local prefix='' i
    for ((i = ${#arg} - 1; i >= 0; i--)); do
        if [[ $breaks == *"${arg:i:1}"* ]]; then
            prefix=${arg:0:i+1}
            break
        fi
    done
    local candidates=() item
    local -r images='png|bmp|ppm|pgm|jpg|jpeg|gif'

    case $arg in
    --replay=* | --record=* | --snapshot=* | --video=*)
        # readline quotes what the name needs (a blank, a quote) and marks folders.
        compopt -o filenames
        ;;&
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
    --snapshot-shape=*)
        candidates=(exact 4:3)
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
        candidates+=(noise= eps= drop= noburst= seed= field= stall= unplug= replug= short= overrun=)
        local all=("${candidates[@]}")
        candidates=()
        for item in "${all[@]}"; do candidates+=("$done$item"); done
        ;;
    -*)
        candidates=(-h --help --version -q --quiet --replay= --record= --unpaced --duration= --headless
                    --snapshot= --video= --camera --deterministic --adaptive --aspect --list-devices --device= --wait --sim
                    --sim= --loop --snapshot-shape= -y --overwrite)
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
