; A DOS program that stands in for the emulator in the tests: it writes RECORD.TXT into its
; current directory with four lines: its current drive and directory, its command tail, the
; first 16 bytes of the file its first argument names, and the first 16 bytes of NEOGEO.ZIP
; beside that file or directory ("-" when a file cannot be opened). An argument that ends with
; "\" names a directory; the program then opens ROM.TXT in it. It ends with errorlevel 0, or
; ERRORLEVEL when that is defined.
; Assemble with: nasm -f bin -o NEORAGE.EXE record_start.asm

        bits 16

section header progbits start=0
        db 'MZ'
        dw file_size % 512              ; bytes in the last 512-byte page
        dw (file_size + 511) / 512      ; pages
        dw 0                            ; relocations
        dw 2                            ; header size in paragraphs
        dw 0x1000                       ; extra paragraphs needed: a 64 KB segment in all
        dw 0xFFFF                       ; extra paragraphs wanted
        dw 0                            ; SS, relative to the load segment
        dw 0xFFFE                       ; SP
        dw 0                            ; checksum
        dw 0                            ; IP
        dw 0                            ; CS, relative to the load segment
        dw 0x1C                         ; relocation table offset
        dw 0                            ; overlay
        times 32 - ($ - $$) db 0

section code progbits follows=header vstart=0
code_start:
start:
        mov ax, es                      ; DS = ES = PSP at entry
        push cs
        pop es
        mov ds, ax
        mov si, 0x81                    ; the tail: a length byte at 80h, the text from 81h
        xor cx, cx
        mov cl, [0x80]
        mov [es:tail_len], cx
        mov di, tail
        rep movsb
        push cs
        pop ds

        mov ah, 0x19                    ; current drive, 0 = A
        int 0x21
        add al, 'A'
        mov [drive], al
        mov ah, 0x47                    ; current directory of the current drive
        xor dl, dl
        mov si, directory
        int 0x21

        ; The first argument: skip blanks, copy up to the next blank or the end.
        mov si, tail
        mov cx, [tail_len]
        mov di, argument
.skip:  jcxz .copied
        cmp byte [si], ' '
        jne .copy
        inc si
        dec cx
        jmp .skip
.copy:  jcxz .copied
        mov al, [si]
        cmp al, ' '
        je .copied
        cmp al, 13
        je .copied
        mov [di], al
        inc si
        inc di
        dec cx
        jmp .copy
.copied:
        mov byte [di], 0
        mov [argument_end], di
        ; The BIOS beside the game: the argument up to its last "\" (a directory's own
        ; trailing one left out), then NEOGEO.ZIP.
        mov si, argument
        mov di, bios_path
.copy_path:
        mov al, [si]
        mov [di], al
        inc si
        inc di
        cmp al, 0
        jne .copy_path
        sub di, 2                       ; the last character
        cmp di, bios_path
        jb .no_bios_path
        cmp byte [di], '\'
        jne .back
        dec di
.back:  cmp di, bios_path
        jb .no_bios_path
        cmp byte [di], '\'
        je .found_separator
        dec di
        jmp .back
.found_separator:
        inc di
        mov si, bios_name
.append_bios:
        mov al, [si]
        mov [di], al
        inc si
        inc di
        cmp al, 0
        jne .append_bios
.no_bios_path:
        mov di, [argument_end]
        cmp di, argument
        je .terminate
        cmp byte [di - 1], '\'
        jne .terminate
        mov si, rom_name                ; a directory: open the file inside it
.append:
        mov al, [si]
        mov [di], al
        inc si
        inc di
        cmp al, 0
        jne .append
        dec di
.terminate:
        mov byte [di], 0


        mov ax, 0x3D00                  ; open for reading
        mov dx, argument
        int 0x21
        jc .unread
        mov bx, ax
        mov ah, 0x3F                    ; read 16 bytes
        mov cx, 16
        mov dx, head
        int 0x21
        jc .close
        mov [head_len], ax
.close: mov ah, 0x3E
        int 0x21
.unread:

        mov ax, 0x3D00                  ; the BIOS, 16 bytes of it
        mov dx, bios_path
        int 0x21
        jc .bios_unread
        mov bx, ax
        mov ah, 0x3F
        mov cx, 16
        mov dx, bios_head
        int 0x21
        jc .bios_close
        mov [bios_len], ax
.bios_close:
        mov ah, 0x3E
        int 0x21
.bios_unread:

        mov ah, 0x3C                    ; create RECORD.TXT
        xor cx, cx
        mov dx, record_name
        int 0x21
        jc .exit
        mov bx, ax

        mov dx, drive                   ; "C:\" and the directory
        mov si, directory
        xor cx, cx
.measure:
        cmp byte [si], 0
        je .measured
        inc si
        inc cx
        jmp .measure
.measured:
        add cx, 3
        call write
        mov dx, newline
        mov cx, 1
        call write
        mov dx, tail
        mov cx, [tail_len]
        call write
        mov dx, newline
        mov cx, 1
        call write
        mov cx, [head_len]
        mov dx, head
        jcxz .no_head
        jmp .head
.no_head:
        mov dx, dash
        mov cx, 1
.head:  call write
        mov dx, newline
        mov cx, 1
        call write
        mov cx, [bios_len]
        mov dx, bios_head
        jcxz .no_bios
        jmp .bios
.no_bios:
        mov dx, dash
        mov cx, 1
.bios:  call write
        mov dx, newline
        mov cx, 1
        call write
        mov ah, 0x3E
        int 0x21
%ifndef ERRORLEVEL
%define ERRORLEVEL 0
%endif
.exit:  mov ax, 0x4C00 | ERRORLEVEL
        int 0x21

write:  mov ah, 0x40                    ; BX handle, DS:DX data, CX length
        int 0x21
        ret

record_name: db 'RECORD.TXT', 0
rom_name:    db 'ROM.TXT', 0
bios_name:   db 'NEOGEO.ZIP', 0
bios_len:    dw 0
argument_end: dw 0
newline:     db 10
dash:        db '-'
tail_len:    dw 0
head_len:    dw 0
drive:       db 'C:\'
directory:   times 68 db 0
tail:        times 130 db 0
argument:    times 140 db 0
head:        times 16 db 0
bios_path:   times 160 db 0
bios_head:   times 16 db 0
code_end:

file_size equ 32 + (code_end - code_start)
